// GNU screen for end-to-end tests of the terminal presentation: screen runs in a tmux pane (its
// terminal), with a command in its one window; keys go in through the pane, the screen comes
// back from the pane or from screen's own copy, and screen's hardstatus and title are asked of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace torven::testing {

class ScreenSession {
 public:
  /// True when GNU screen and tmux can be run here.
  static bool Available();

  /// Runs the shell command `command` in screen's window, in the scratch directory, in a
  /// `columns` x `rows` pane; screen as it comes (no alternate screen), its locale UTF-8. Once the
  /// command ends, its exit status is kept for WaitForExit and the window stays open, unchanged.
  explicit ScreenSession(const std::string& command, int columns = 80, int rows = 25);
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  /// Sends keys by tmux name ("F1", "Escape", "C-c").
  void SendKeys(const std::vector<std::string>& names) const { pane_.SendKeys(names); }
  /// What screen shows in the pane, one line per row.
  std::string Capture() const { return pane_.Capture(); }
  /// Waits until screen shows `text`; false after `timeoutSeconds`.
  bool WaitForText(const std::string& text, double timeoutSeconds = 10) const {
    return pane_.WaitForText(text, timeoutSeconds);
  }
  /// Waits until screen no longer shows `text`; false after `timeoutSeconds`.
  bool WaitForTextGone(const std::string& text, double timeoutSeconds = 10) const {
    return pane_.WaitForTextGone(text, timeoutSeconds);
  }
  /// The window's hardstatus, which escape strings the window was sent can set; nothing when
  /// screen does not answer.
  std::optional<std::string> Hardstatus() const;
  /// The window's title; nothing when screen does not answer.
  std::optional<std::string> Title() const;
  /// The command's exit status once it has ended, or nothing after `timeoutSeconds`.
  std::optional<int> WaitForExit(double timeoutSeconds = 10) const;
  const ScratchDir& Dir() const { return pane_.Dir(); }

 private:
  std::optional<std::string> Query(const std::vector<std::string>& arguments) const;

  std::string name_;
  TmuxSession pane_;
};

}  // namespace torven::testing
