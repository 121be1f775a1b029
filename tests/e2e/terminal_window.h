// torven in a terminal emulator's window on the virtual X display, for the end-to-end tests that
// watch its pixels: the emulators' command lines, torven's command line, and a relay through which
// a test starts torven, types keys, steps or holds its output, and asks the terminal questions.
#pragma once

#include <pty.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/x_display.h"
#include "support/run_program.h"

namespace torven::testing {

enum class XtermKind { kPlain, kVt340 };

/// xterm's command line for a `columns` x `rows` window in the screen's top left, without border
/// or margin, grey on `background`, running `program` (-e and its command line; none: ending with
/// -e). A VT340 shows sixel pictures in 256 colour registers.
std::vector<std::string> XtermCommand(int columns, int rows, XtermKind kind,
                                      const std::vector<std::string>& program = {},
                                      const std::string& background = "black");

/// The command line that runs torven with `arguments` in `dir` as in a terminal that TERM calls
/// `term`, in UTF-8: nothing the test inherits chooses its pictures or preview (COLORTERM, TMUX,
/// STY, TORVEN_PREVIEW; TORVEN_GRAPHICS unless `graphics` names the kind).
std::vector<std::string> TorvenCommand(const std::filesystem::path& dir, const std::string& term,
                                       const std::string& graphics,
                                       const std::vector<std::string>& arguments);

/// True once `output` holds torven's preview of frame `frame` beside the browser, whole: from its
/// first line ("Frame N") to the cursor put back where it was.
bool PreviewDrawn(const std::string& output, int frame);

/// The 8-bit colour of a sixel colour register (in percent) set from a 6-bit palette colour.
uint32_t SixelColour(const uint8_t* rgb);

/// A program on a pseudo-terminal of the test's, a terminal emulator showing what the test hands
/// on to it: the test can hold the program's output at any byte while the terminal shows what
/// came before. The terminal's answers go on to the program, but for those to the relay's own
/// questions.
class TerminalRelay {
 public:
  /// Starts `terminal` (its command line up to the program it runs) with the relay's far end in
  /// it, and waits up to 30 s for it to tell its size, which the program's terminal then has,
  /// pixels included.
  TerminalRelay(const ScratchDir& dir, const std::string& display,
                const std::vector<std::string>& terminal);
  ~TerminalRelay();
  TerminalRelay(const TerminalRelay&) = delete;
  TerminalRelay& operator=(const TerminalRelay&) = delete;

  /// True once the terminal runs and has told its size.
  bool Started() const { return terminal_ > 0 && size_.ws_col > 0; }
  /// The terminal's size as it told it, in cells and pixels.
  const winsize& Size() const { return size_; }
  /// How the terminal ended before it told its size, with what it said; empty while it runs.
  const std::string& EndedEarly() const { return endedEarly_; }

  /// Starts `argv` (searched on PATH) on the relay's pseudo-terminal, its controlling terminal.
  void Start(const std::vector<std::string>& argv);
  /// Moves what is waiting for at most `ms`: the program's output to the terminal (up to the
  /// hold), the terminal's answers to the program.
  void Step(int ms);
  /// Steps until `done` or `seconds` have passed; false on the time out.
  bool StepUntil(const std::function<bool()>& done, double seconds);
  /// Hands on all that is held and from now on all that comes.
  void Release();
  /// Types `keys` as the program's input.
  void Type(const std::string& keys);
  /// Gives the program's terminal `columns` x `rows` cells, their pixels in proportion, as a
  /// resize of the window would; the emulator's window stays as it is.
  void Resize(int columns, int rows);

  /// The terminal's answer to its device attributes ("\x1b[?63;...c"), empty when none comes
  /// within `seconds`. Asked before the program starts: the program asks the same.
  std::string DeviceAttributes(double seconds);
  /// Asks the terminal for its status behind all that was handed on and waits, stepping, for the
  /// answer: the terminal has then taken everything before it. False after `seconds`.
  bool Settle(double seconds);

  /// True once the program and everything it started have closed the terminal.
  bool Ended() const { return ended_; }
  /// The program's exit status (128 + the signal that ended it), waiting for it; -1 when none.
  int Status();

  std::string output;  // all the program wrote
  // Where in the output forwarding stops (npos: not yet known).
  std::function<size_t(const std::string&)> holdAfter;

 private:
  struct Question {
    std::string answerStart;
    char answerEnd;
  };
  std::string Ask(const std::string& question, const Question& answer, double seconds);
  // Hands on what the terminal sent but for an answer still awaited.
  void HandOnAnswers();

  std::filesystem::path errors_;
  int toTerminal_ = -1, fromTerminal_ = -1;
  int master_ = -1, slave_ = -1;
  pid_t terminal_ = -1, program_ = -1;
  winsize size_{};
  std::string endedEarly_;
  std::string fromTerminalBytes_;
  std::optional<Question> asked_;
  std::string answer_;
  size_t forwarded_ = 0;
  size_t holdAt_ = std::string::npos;
  bool ended_ = false;
};

/// The window once the terminal has shown all it was handed: WaitForWindow with the relay
/// settled before each grab (so no grab catches it still taking the bytes, and the one after
/// lets its drawing reach the X server).
bool SettledWindow(TerminalRelay& relay, const std::string& display,
                   const std::function<bool(const Grab&)>& shown, Grab& grab, double seconds = 30);

}  // namespace torven::testing
