#include "terminal/detail/text_presenter.h"

#include <algorithm>
#include <string>

#include "display/cp437.h"
#include "terminal/detail/terminal_sgr.h"

// Curses last: its macros would otherwise reach into the headers above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace torven::terminal {

using display::Console;

void TextPresenter::Show() {
  if (!Changed()) return;
  if (!valid_) {
    // Curses' idea of the terminal is stale: repaint all.
    clearok(curscr, TRUE);
    werase(stdscr);
  }
  const bool small = COLS < Console::kColumns || LINES < Console::kRows;
  int rows = std::min(Console::kRows, small ? LINES - 1 : LINES);
  int columns = std::min(Console::kColumns, COLS);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const display::Cell& cell = console_.At(row, column);
      display::Cell& shown = shown_[(row - 1) * Console::kColumns + (column - 1)];
      if (valid_ && shown == cell) continue;
      shown = cell;
      DrawCell(row - 1, column - 1, cell);
    }
  }
  if (small && LINES > 0) {
    std::string hint =
        "TORVEN needs 80 x 25 (here " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, LINES - 1, 0, hint.c_str(), COLS);
    wclrtoeol(stdscr);
    wattrset(stdscr, A_NORMAL);
  }
  valid_ = true;
  shownVersion_ = console_.Version();
  wnoutrefresh(stdscr);
  doupdate();
}

void TextPresenter::DrawCell(int y, int x, const display::Cell& cell) {
  wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(display::Cp437ToUnicode(cell.code))
                            : static_cast<wchar_t>(display::Cp437ToAscii(cell.code)),
                      L'\0'};
  // A cell in its own background colour (the black band) is a blank in it: it looks the same
  // and copies as a blank, and stays invisible without colours or in any theme.
  if (glyph[0] == L'\0' || cell.foreground == cell.background) glyph[0] = L' ';
  attr_t attributes = A_NORMAL;
  if (colours_ < 16 && cell.foreground >= 8) attributes = A_BOLD;
  cchar_t shown;
  setcchar(&shown, glyph, attributes, PairOf(cell.foreground, cell.background), nullptr);
  mvwadd_wch(stdscr, y, x, &shown);
}

// Colour pairs are made as the screen needs them: the program uses a handful of the 128.
short TextPresenter::PairOf(int foreground, int background) {
  if (colours_ < 8) return 0;
  short& pair = pairs_[(foreground & 15) * 8 + (background & 7)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    int fg = TerminalColour(foreground & 15);
    if (colours_ < 16) fg &= 7;
    init_pair(nextPair_, static_cast<short>(fg),
              static_cast<short>(TerminalColour(background & 7)));
    pair = nextPair_++;
  }
  return pair;
}

}  // namespace torven::terminal
