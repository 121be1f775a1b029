// The console on curses' screen: code page 437 glyphs in colour pairs made as they are needed,
// only the cells that changed sent. A terminal smaller than 80 x 25 shows what fits and, in its
// last row, what it needs. Used by the curses presentation between pictures.
#pragma once

#include <array>
#include <cstdint>

#include "display/console.h"

namespace torven::terminal {

class TextPresenter {
 public:
  /// Curses has started; `colours` is how many the terminal has (0 without colours).
  TextPresenter(const display::Console& console, bool utf8, int colours)
      : console_(console), utf8_(utf8), colours_(colours) {}

  /// Forgets what the terminal shows (a picture or a resize came between): the next Show
  /// repaints every cell.
  void Invalidate() { valid_ = false; }
  /// False when the next Show repaints every cell (and clears the screen).
  bool Valid() const { return valid_; }
  /// True when the console changed since it was shown, or all must be repainted.
  bool Changed() const { return !valid_ || console_.Version() != shownVersion_; }
  /// Shows the console, sending only what changed.
  void Show();

 private:
  void DrawCell(int y, int x, const display::Cell& cell);
  short PairOf(int foreground, int background);

  const display::Console& console_;
  bool utf8_;
  int colours_;
  std::array<display::Cell, display::Console::kRows * display::Console::kColumns> shown_{};
  bool valid_ = false;
  uint64_t shownVersion_ = 0;
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;
};

}  // namespace torven::terminal
