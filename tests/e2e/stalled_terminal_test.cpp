// A terminal that stops taking output never holds torven: Ctrl-S in tmux is a key like any other
// (flow control is off while torven runs, and back afterwards), and a pseudo-terminal whose other
// end is never read still lets F1 convert and a stop signal end the run at once, its modes given
// back.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/tmux.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

// `frames` frames of 99 x 99 pixels, all of one cell, 32 to a sequence: a small file that
// keeps the conversion and its pictures busy.
std::vector<uint8_t> ManyFramesWax(int frames) {
  waxgen::Picture picture{99, 99, std::vector<uint8_t>(99 * 99)};
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = static_cast<uint8_t>(1 + (i * 7 + i / 99 * 13) % 250);
  waxgen::WaxDescription description;
  description.frames.push_back(waxgen::Frame(picture, waxgen::CellCoding::kPlain));
  std::vector<int> action;
  for (int first = 0; first < frames; first += 32) {
    action.push_back(static_cast<int>(description.sequences.size()));
    description.sequences.emplace_back(static_cast<size_t>(std::min(32, frames - first)), 0);
    if (action.size() == 32) description.actions.push_back(std::exchange(action, {}));
  }
  if (!action.empty()) description.actions.push_back(action);
  return waxgen::BuildWax(description);
}

constexpr int kFrames = 1000;
constexpr int kPacFiles = kFrames / 32 + 1;

// The scratch directory's names after a whole conversion, with the pid file of a run in tmux.
std::vector<std::string> NamesAfterAConversion(bool pidFile) {
  std::vector<std::string> names = {"DEMO.WAX", "RAREDEV.PAL"};
  for (int number = 1; number <= kPacFiles; ++number)
    names.push_back(std::to_string(number) + ".PAC");
  if (pidFile) names.emplace_back("pid");
  std::sort(names.begin(), names.end());
  return names;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ctrl-S, then F1 or a stop: the conversion runs at full speed, the stop is obeyed at once.
TEST(StalledTerminal, CtrlSInTmuxHoldsNeitherTheConversionNorAStop) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* what;
    bool stop;  // SIGTERM, else F1
  };
  for (const Case& c : {Case{"F1", false}, Case{"SIGTERM", true}}) {
    SCOPED_TRACE(c.what);
    TorvenRun run(ManyFramesWax(kFrames));
    TmuxSession session(run.Command(), 170, 50);
    ASSERT_TRUE(session.WaitForText("Showing FMEHEADER: 1 to 15")) << session.Capture();
    ASSERT_TRUE(session.WaitForText("Frame 1")) << "the preview\n" << session.Capture();
    session.SendKeys({"C-s"});
    const Clock::time_point start = Clock::now();
    if (c.stop) {
      kill(std::stoi(run.Pid()), SIGTERM);
    } else {
      session.SendKeys({"F1"});
    }
    const std::optional<int> status = session.WaitForExit(c.stop ? 5 : 20);
    const double seconds = SecondsSince(start);
    ASSERT_TRUE(status.has_value()) << session.Capture();
    RecordProperty(std::string(c.what) + "Seconds", std::to_string(seconds));
    std::printf("C-s, then %s: ended with %d after %.2f s\n", c.what, *status, seconds);
    if (c.stop) {
      EXPECT_EQ(*status, 143);
      EXPECT_LT(seconds, 1.5);
      EXPECT_NE(session.Capture().find("torven: stopped by SIGTERM; no PAC files written"),
                std::string::npos)
          << session.Capture();
      EXPECT_EQ(session.Format("#{alternate_on}"), "0");
    } else {
      EXPECT_EQ(*status, 0) << session.Capture();
      EXPECT_LT(seconds, 10);
      EXPECT_EQ(run.dir.Names(), NamesAfterAConversion(true));
      EXPECT_NE(session.Capture().find(" 0 frames were rejected."), std::string::npos)
          << session.Capture();
    }
    ExpectNormalMode(session);
  }
}

// torven on a pseudo-terminal whose other end is read until the browser is up, then never again.
class UnreadTerminal {
 public:
  explicit UnreadTerminal(const TorvenRun& run) {
    winsize size{50, 170, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    const std::string torven = ProgramPath("torven").string();
    const std::string dir = run.dir.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (chdir(dir.c_str()) != 0) _exit(126);
      login_tty(dup(slave_));
      for (const char* name :
           {"COLORTERM", "TMUX", "STY", "TORVEN_GRAPHICS", "TORVEN_PREVIEW", "LC_ALL", "LC_CTYPE"})
        unsetenv(name);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(torven.c_str(), torven.c_str(), "demo.wax", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~UnreadTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool Started() const { return pid_ > 0; }
  /// Reads until `text` has come, at most 10 s; nothing is read after that.
  bool ReadUntil(const std::string& text) {
    std::string output;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (output.find(text) == std::string::npos && Clock::now() < deadline) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<size_t>(n));
    }
    return output.find(text) != std::string::npos;
  }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  /// Waits until the output no one reads stops growing: the terminal is full.
  void AwaitFull() const {
    int unread = -1, before = -2;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (unread != before && Clock::now() < deadline) {
      before = unread;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ioctl(master_, FIONREAD, &unread);
    }
  }
  void Signal(int signal) const { kill(pid_, signal); }
  /// torven's exit status (128 + the signal that ended it), or nothing after `seconds`.
  std::optional<int> WaitForExit(double seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(StalledTerminal, ATerminalNeverReadLetsF1ConvertAndAStopEndTheRunAtOnce) {
  struct Case {
    const char* what;
    std::string keys;
    bool awaitFull;  // before the signal, if any
    int signal;      // 0: none, the run ends by itself
    int status;
  };
  const Case cases[] = {
      {"browsing", "\x1b[A\x1b[A\x1b[A", true, SIGTERM, 143},
      {"converting", "\x1bOP", false, SIGTERM, 143},
      {"converted", "\x1bOP", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TorvenRun run(ManyFramesWax(kFrames));
    UnreadTerminal terminal(run);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.ReadUntil("Showing FMEHEADER: 1 to 15"));
    terminal.Type(c.keys);
    if (c.awaitFull) terminal.AwaitFull();
    const Clock::time_point start = Clock::now();
    if (c.signal != 0) terminal.Signal(c.signal);
    const std::optional<int> status = terminal.WaitForExit(c.signal != 0 ? 5 : 20);
    const double seconds = SecondsSince(start);
    ASSERT_TRUE(status.has_value());
    std::printf("never read, %s: ended with %d after %.2f s\n", c.what, *status, seconds);
    EXPECT_EQ(*status, c.status);
    EXPECT_LT(seconds, c.signal != 0 ? 1.0 : 10.0);
    if (c.signal == 0) {
      EXPECT_EQ(run.dir.Names(), NamesAfterAConversion(false));
    }
    const termios modes = terminal.Modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_iflag & IXON, 0u);
  }
}

}  // namespace
}  // namespace torven::testing
