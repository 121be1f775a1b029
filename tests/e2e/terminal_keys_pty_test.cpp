// Every form of F1, Up and Down that keyboards send, typed into a real pseudo-terminal under the
// terminal descriptions users have, reaches the program as the same key; other sequences are
// dropped whole and nothing is left behind for the shell.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "support/run_program.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what the program wrote, waiting at most `ms`.
void ReadOutput(int master, std::string& output, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) return;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    output.append(buffer, static_cast<size_t>(n));
  }
}

struct PtyRun {
  std::string output;   // all the program wrote
  int status = -1;      // its exit status
  int leftUnread = -1;  // bytes of the input it never read
};

// The probe on a fresh 80 x 25 pseudo-terminal under `term`, typed `keys` one after another.
PtyRun TypeIntoProbe(const std::string& term, const std::vector<std::string>& keys) {
  PtyRun run;
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  const std::string probe = TestProgramPath("terminal_probe").string();
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    login_tty(dup(slave));
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TORVEN_GRAPHICS", "cells", 1);  // no questions a pty cannot answer
    execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (run.output.find("TORVEN terminal probe") == std::string::npos && Clock::now() < deadline)
    ReadOutput(master, run.output, 50);
  for (const std::string& key : keys) {
    if (write(master, key.data(), key.size()) < 0) break;
    ReadOutput(master, run.output, 80);  // one key at a time, as typed
  }
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    ReadOutput(master, run.output, 50);
  ReadOutput(master, run.output, 50);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ioctl(slave, FIONREAD, &run.leftUnread);
  close(master);
  close(slave);
  return run;
}

// The key lines of the probe's final text screen.
std::vector<std::string> KeyLines(const std::string& output) {
  std::string final = output.substr(output.rfind("TORVEN terminal probe"));
  std::vector<std::string> lines;
  for (size_t at = final.find("key "); at != std::string::npos; at = final.find("key ", at + 1))
    lines.push_back(final.substr(at, final.find_first_of("\x1b\r\n", at) - at));
  return lines;
}

TEST(TerminalKeysInAPty, EveryFormOfF1UpAndDownUnderEveryTerm) {
  const std::string kF1 = "0 59", kUp = "0 72", kDown = "0 80";
  struct Form {
    const char* name;
    std::string bytes;  // empty: the terminal description's, from tput
    std::string codes;  // what the probe reports; empty: dropped
  };
  const Form forms[] = {
      {"F1 SS3", "\x1bOP", kF1},
      {"F1 VT220", "\x1b[11~", kF1},
      {"F1 console", "\x1b[[A", kF1},
      {"kf1", "kf1", kF1},
      {"Up normal", "\x1b[A", kUp},
      {"Up application", "\x1bOA", kUp},
      {"kcuu1", "kcuu1", kUp},
      {"Down normal", "\x1b[B", kDown},
      {"Down application", "\x1bOB", kDown},
      {"kcud1", "kcud1", kDown},
      {"an unknown sequence (F13)", "\x1b[25~", ""},
      {"a modified F1", "\x1b[1;5P", ""},
  };
  for (const char* term :
       {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100", "rxvt", "putty"}) {
    std::vector<std::string> typed, expected;
    for (const Form& form : forms) {
      std::string bytes = form.bytes;
      if (!bytes.empty() && bytes[0] == 'k') bytes = RunCommand({"tput", "-T", term, bytes});
      ASSERT_FALSE(bytes.empty()) << term << " has no " << form.name;
      typed.push_back(bytes);
      if (!form.codes.empty())
        expected.push_back("key " + std::to_string(expected.size() + 1) + ": " + form.codes);
    }
    typed.push_back("\x1b");
    expected.push_back("key " + std::to_string(expected.size() + 1) + ": 27");
    PtyRun run = TypeIntoProbe(term, typed);
    ASSERT_EQ(run.status, 0) << term;
    EXPECT_EQ(KeyLines(run.output), expected) << term;
    EXPECT_EQ(run.leftUnread, 0) << term << ": bytes left for the shell";
  }
}

}  // namespace
}  // namespace torven::testing
