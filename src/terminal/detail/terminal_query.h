// What the terminal says about itself at start-up: whether it shows sixel or kitty pictures and
// its size in pixels. Used by the curses presentation to choose how the graphics screen is shown.
#pragma once

#include <string>
#include <string_view>

namespace torven::terminal {

/// The questions, in one write: the kitty graphics query, the text area's and a cell's size in
/// pixels (terminals that keep the first to themselves often tell the second), then the primary
/// device attributes, which every terminal answers, so their answer ends the wait. Without
/// `askKitty` the graphics query is left out.
std::string TerminalQuestions(bool askKitty);

struct TerminalAnswers {
  bool complete = false;  // the device attributes came
  bool sixel = false;     // they include ";4"
  bool kitty = false;     // the graphics query was answered OK
  int pixelWidth = 0;     // of the text area; 0 when not told
  int pixelHeight = 0;
  int cellWidth = 0;  // of a cell in pixels; 0 when not told
  int cellHeight = 0;
  std::string keys;  // bytes that are no answer: keys typed meanwhile
};

/// Reads the answers out of what the terminal sent so far.
TerminalAnswers ParseAnswers(std::string_view bytes);

/// Asks the terminal on `outputFd`, reading its answers from `inputFd` (in non-canonical mode)
/// for at most `timeoutMs`; the graphics query only with `askKitty`.
TerminalAnswers AskTerminal(int outputFd, int inputFd, int timeoutMs, bool askKitty);

}  // namespace torven::terminal
