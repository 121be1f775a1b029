// A tmux session on a private server for end-to-end tests of the terminal presentation: runs a
// command in a detached pane of a known size, sends keys by name, reads the pane back. Also the
// usual run in it: torven on a WAX file in a scratch directory of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/commands.h"
#include "support/run_program.h"

namespace torven::testing {

/// Skips the test, saying why, where tmux cannot run.
#define SKIP_WITHOUT_TMUX() \
  if (!::torven::testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"

class TmuxSession {
 public:
  /// True when tmux can be run here.
  static bool Available();

  /// Runs the shell command `command` in a scratch directory (its working directory) in a detached
  /// `columns` x `rows` pane, without the COLORTERM, STY, TORVEN_GRAPHICS, TORVEN_PREVIEW, LC_ALL
  /// and LC_CTYPE the test may have. Once it ends, its exit status is kept for WaitForExit and the
  /// output of `stty -a` on the pane's terminal in the file stty.txt; the pane stays open,
  /// unchanged.
  explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  /// `command` held until Go() is called, so that the scratch directory or a recording can be
  /// set up first.
  static std::string AfterGo(const std::string& command);
  /// Lets a command held by AfterGo run.
  void Go() const;
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Sends keys by tmux name ("Up", "F1", "Escape", "Enter", "C-c", "g").
  void SendKeys(const std::vector<std::string>& names) const;
  /// The pane's text, one line per row; with `colours`, with its SGR sequences.
  std::string Capture(bool colours = false) const;
  /// Waits until the pane shows `text`; false after `timeoutSeconds`.
  bool WaitForText(const std::string& text, double timeoutSeconds = 10, bool colours = false) const;
  /// Waits until the pane's capture no longer contains `text`.
  bool WaitForTextGone(const std::string& text, double timeoutSeconds = 10,
                       bool colours = false) const;
  /// The command's exit status once it has ended, or nothing after `timeoutSeconds`.
  std::optional<int> WaitForExit(double timeoutSeconds = 10) const;
  /// Resizes the window (and its pane).
  void Resize(int columns, int rows) const;
  /// From now on appends every byte the pane's program writes to the file `name` in the scratch
  /// directory.
  void Record(const std::string& name) const;
  /// The pane's value of a tmux format ("#{pane_title}", "#{alternate_on}").
  std::string Format(const std::string& format) const;
  /// The text of a file in the scratch directory, empty when it does not exist.
  std::string ReadFile(const std::string& name) const;
  const ScratchDir& Dir() const { return dir_; }

 private:
  std::string Tmux(const std::vector<std::string>& arguments) const;

  ScratchDir dir_;
  std::string socket_;
};

/// The terminal was put back into its normal line mode, flow control with it (from the stty.txt
/// the session keeps).
void ExpectNormalMode(const TmuxSession& session);

/// A scratch directory holding `wax` as DEMO.WAX and the demo palette, and the pane's command
/// that runs torven there on it, its pid in the file "pid".
struct TorvenRun {
  explicit TorvenRun(const std::vector<uint8_t>& wax);
  /// With TERM=xterm-256color and LANG=C.UTF-8, then the assignments of `environment`, which may
  /// set these too.
  std::string Command(const std::string& environment = "") const;
  /// torven's pid, once it has started.
  std::string Pid() const;
  ScratchDir dir;
};

/// The user and system time process `pid` has used so far, in clock ticks.
long ProcessorTicks(const std::string& pid);

}  // namespace torven::testing
