/*
 * Command lines for a terminal emulator and for torven are built here, and bytes are carried
 * between torven's pseudo-terminal and the emulator through two FIFOs. Program output collects in
 * one growing string and goes to the emulator up to an optional hold position; what the emulator
 * sends back goes to the program, except the answer to a question the relay asked itself. Bytes
 * move between the two sides only while a test steps the relay, directly or through a call that
 * waits by stepping. The relay is built first, may then question the terminal, and starts the
 * program last.
 */
#include "e2e/terminal_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string_view>
#include <thread>

#include "e2e/commands.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Short writes continue where they stopped, and EINTR and EAGAIN are tried again at once. Another
// error drops the rest silently.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

}  // namespace

std::vector<std::string> XtermCommand(int columns, int rows, XtermKind kind,
                                      const std::vector<std::string>& program,
                                      const std::string& background) {
  std::vector<std::string> argv = {"xterm"};
  if (kind == XtermKind::kVt340) {
    argv.insert(argv.end(), {"-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                             "XTerm*numColorRegisters: 256", "-xrm", "XTerm*sixelScrolling: true"});
  }
  // -e has to come last, because xterm takes everything after it as the command to run. With no
  // program given, the caller appends one.
  argv.insert(argv.end(), {"-b", "0", "-bw", "0", "-geometry",
                           std::to_string(columns) + "x" + std::to_string(rows) + "+0+0", "-bg",
                           background, "-fg", "grey", "-e"});
  argv.insert(argv.end(), program.begin(), program.end());
  return argv;
}

std::vector<std::string> TorvenCommand(const std::filesystem::path& dir, const std::string& term,
                                       const std::string& graphics,
                                       const std::vector<std::string>& arguments) {
  // The shell takes dir as $0 and the rest, from env on, as its arguments, so no path needs
  // quoting. exec leaves no shell waiting in between, so the exit status is the program's own.
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.string(), "env"};
  for (const char* name :
       {"COLORTERM", "TMUX", "STY", "TORVEN_PREVIEW", "TORVEN_GRAPHICS", "LC_ALL", "LC_CTYPE"}) {
    argv.insert(argv.end(), {"-u", name});
  }
  // env applies its -u options before the assignments, so this value survives the removal of the
  // inherited one above.
  if (!graphics.empty()) argv.push_back("TORVEN_GRAPHICS=" + graphics);
  argv.insert(argv.end(), {"TERM=" + term, "LANG=C.UTF-8", ProgramPath("torven").string()});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

bool PreviewDrawn(const std::string& output, int frame) {
  const size_t first = output.find("Frame " + std::to_string(frame));
  // The literal is split because an 8 directly after \x1b would be read as a further hex digit.
  // Searching from the frame's first line keeps an earlier cursor restore from counting.
  return first != std::string::npos && output.find(
                                           "\x1b[0m\x1b"
                                           "8",
                                           first) != std::string::npos;
}

// Rounds twice, first to whole percent and then to 8 bits, so results can differ from direct
// scaling: 32 becomes 51 percent and then 130, while 63 becomes 100 percent and 255. The result is
// packed with red highest.
uint32_t SixelColour(const uint8_t* rgb) {
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    const int percent = ((rgb[c] & 63) * 100 + 31) / 63;
    colour = colour << 8 | static_cast<uint32_t>((percent * 255 + 50) / 100);
  }
  return colour;
}

TerminalRelay::TerminalRelay(const ScratchDir& dir, const std::string& display,
                             const std::vector<std::string>& terminal) {
  const std::filesystem::path toTerminal = dir.path() / "to-terminal";
  const std::filesystem::path fromTerminal = dir.path() / "from-terminal";
  const std::filesystem::path sizeFile = dir.path() / "terminal-size";
  mkfifo(toTerminal.c_str(), 0600);
  mkfifo(fromTerminal.c_str(), 0600);
  // Read and write ends at once: opening never waits for the other side.
  toTerminal_ = open(toTerminal.c_str(), O_RDWR | O_CLOEXEC);
  fromTerminal_ = open(fromTerminal.c_str(), O_RDWR | O_CLOEXEC);
  // Its complaints kept, to say why when it cannot start.
  errors_ = dir.path() / "terminal-errors";
  std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" 2>\"$0\"", errors_.string()};
  argv.insert(argv.end(), terminal.begin(), terminal.end());
  argv.insert(argv.end(), {TestProgramPath("relay_end").string(), toTerminal.string(),
                           fromTerminal.string(), sizeFile.string()});
  terminal_ = StartX(argv, display);
  // Long enough for a terminal that starts slowly on a busy machine.
  for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
    // The file is opened afresh each round; while it is missing or holds fewer than four numbers,
    // the extraction fails and the wait goes on.
    std::ifstream in(sizeFile);
    int columns = 0, rows = 0, width = 0, height = 0;
    if (in >> columns >> rows >> width >> height) {
      size_ = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
               static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
      break;
    }
    int status = 0;
    if (waitpid(terminal_, &status, WNOHANG) == terminal_) {
      // The process has been reaped, so its pid must not be used again; -1 also makes Started()
      // false.
      terminal_ = -1;  // it could not start
      endedEarly_ = WIFEXITED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                                      : "by signal " + std::to_string(WTERMSIG(status));
      std::ifstream errors(errors_);
      for (std::string line; std::getline(errors, line);) endedEarly_ += "; " + line;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  openpty(&master_, &slave_, nullptr, nullptr, &size_);
  // Keeps the program from inheriting the master side when it is executed.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

TerminalRelay::~TerminalRelay() {
  // A program already collected by Status() has left -1 here, so it is neither killed nor waited
  // for twice.
  if (program_ > 0) {
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
  }
  StopX(terminal_);
  for (int fd : {master_, slave_, toTerminal_, fromTerminal_}) {
    if (fd >= 0) close(fd);
  }
}

void TerminalRelay::Start(const std::vector<std::string>& argv) {
  program_ = fork();
  if (program_ == 0) {
    // Only a session leader can take a controlling terminal, so this must precede TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
    if (slave_ > 2) close(slave_);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the test held this end open, reading the master would never report that the program's
  // side had closed, and Ended() would stay false.
  close(slave_);
  slave_ = -1;
}

void TerminalRelay::Step(int ms) {
  pollfd ready[2] = {{master_, POLLIN, 0}, {fromTerminal_, POLLIN, 0}};
  if (poll(ready, 2, ms) > 0) {
    char buffer[65536];
    // A hang-up is read too: output still buffered arrives first, and only a read that yields
    // nothing marks the end.
    if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<size_t>(n));
      } else {
        ended_ = true;  // the program and everything it started have closed the terminal
      }
    }
    if (ready[1].revents & POLLIN) {
      const ssize_t n = read(fromTerminal_, buffer, sizeof buffer);
      if (n > 0) fromTerminalBytes_.append(buffer, static_cast<size_t>(n));
    }
  }
  HandOnAnswers();
  // The minimum means a hold once found can move earlier but not later. With 500 bytes of output,
  // a hold at 300 and 120 forwarded, bytes 120 to 299 go out now and nothing more until Release().
  if (holdAfter) holdAt_ = std::min(holdAt_, holdAfter(output));
  const size_t until = std::min(output.size(), holdAt_);
  if (forwarded_ < until) {
    WriteAll(toTerminal_, std::string_view(output).substr(forwarded_, until - forwarded_));
    forwarded_ = until;
  }
}

void TerminalRelay::HandOnAnswers() {
  if (asked_) {
    const size_t start = fromTerminalBytes_.find(asked_->answerStart);
    const size_t end =
        start == std::string::npos
            ? start
            : fromTerminalBytes_.find(asked_->answerEnd, start + asked_->answerStart.size());
    if (end == std::string::npos) return;  // all held while the answer may be coming
    // Only the answer is cut out, its end character included: from x, ESC [0n, y the answer is ESC
    // [0n, and xy goes on to the program.
    answer_ = fromTerminalBytes_.substr(start, end + 1 - start);
    fromTerminalBytes_.erase(start, end + 1 - start);
    asked_.reset();
  }
  // Before the program starts there is no one to hand them to.
  if (program_ > 0) WriteAll(master_, fromTerminalBytes_);
  fromTerminalBytes_.clear();
}

bool TerminalRelay::StepUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the time, so one that already holds succeeds without a step,
  // even with zero seconds.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    Step(10);
  }
  return true;
}

// Sends nothing itself; the next Step() forwards the held bytes. Both members are reset, since a
// remaining holdAfter could set the hold again.
void TerminalRelay::Release() {
  holdAfter = nullptr;
  holdAt_ = std::string::npos;
}

void TerminalRelay::Type(const std::string& keys) {
  WriteAll(master_, keys);
}

void TerminalRelay::Resize(int columns, int rows) {
  winsize size = size_;
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // Scaled from the size the emulator first told, which stays unchanged, so repeated resizes do
  // not add up rounding: 800 pixels for 80 columns give 1000 for 100. An unknown size is not
  // divided by.
  if (size_.ws_col > 0 && size_.ws_row > 0) {
    size.ws_xpixel = static_cast<unsigned short>(size_.ws_xpixel * columns / size_.ws_col);
    size.ws_ypixel = static_cast<unsigned short>(size_.ws_ypixel * rows / size_.ws_row);
  }
  ioctl(master_, TIOCSWINSZ, &size);  // the program hears of it by SIGWINCH
}

// The question bypasses the hold and follows the bytes already forwarded. One question can be
// pending at a time, and an empty result means the time ran out.
std::string TerminalRelay::Ask(const std::string& question, const Question& answer,
                               double seconds) {
  answer_.clear();
  asked_ = answer;
  WriteAll(toTerminal_, question);
  if (!StepUntil([&] { return !asked_.has_value(); }, seconds)) {
    asked_.reset();  // whatever comes later goes on to the program
    return {};
  }
  return answer_;
}

std::string TerminalRelay::DeviceAttributes(double seconds) {
  return Ask("\x1b[c", {"\x1b[?", 'c'}, seconds);
}

bool TerminalRelay::Settle(double seconds) {
  return !Ask("\x1b[5n", {"\x1b[0", 'n'}, seconds).empty();
}

// Nothing is stepped during this wait, so a program with much left to write should first be
// stepped until Ended(). A second call returns -1; an end by SIGKILL gives 137.
int TerminalRelay::Status() {
  int status = 0;
  if (program_ <= 0 || waitpid(program_, &status, 0) != program_) return -1;
  program_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool SettledWindow(TerminalRelay& relay, const std::string& display,
                   const std::function<bool(const Grab&)>& shown, Grab& grab, double seconds) {
  // Settling steps the relay, so the program's output keeps flowing to the terminal between grabs.
  return WaitForWindow(
      display, shown, grab, [&](double left) { return relay.Settle(left); }, seconds);
}

}  // namespace torven::testing
