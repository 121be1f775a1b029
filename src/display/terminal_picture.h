// The 320 x 200 graphics screen as terminal cells: two pixels a cell under an upper half block,
// scaled to the terminal, sent as escape sequences for the cells that changed. Used by the curses
// presentation while the kit is in graphics mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/graphics.h"

namespace torven::display {

/// How many colours the terminal can show in a cell.
enum class ColourDepth { kTrueColour, k256, k16, k8 };

/// The 8-bit intensity of a 6-bit palette intensity.
inline uint8_t EightBit(uint8_t sixBit) {
  return static_cast<uint8_t>(((sixBit & 63) * 255 + 31) / 63);
}

/// The nearest colour of the 256-colour set (the 6 x 6 x 6 cube or the grey ramp).
int Nearest256(uint8_t red, uint8_t green, uint8_t blue);
/// The nearest of the first `count` (8 or 16) terminal colours.
int NearestBasic(uint8_t red, uint8_t green, uint8_t blue, int count);

class PictureEncoder {
 public:
  /// Fits the picture into a terminal of `columns` x `rows`, keeping its aspect; everything is
  /// sent again next time.
  void Fit(int columns, int rows);
  /// Forgets what the terminal shows, so that every cell is sent again.
  void Invalidate();
  /// Appends the escapes that turn the last picture sent into `graphics`' screen: only changed
  /// cells, ending in an attribute reset. Without UTF-8 a cell is a blank in its upper colour.
  void Encode(const Graphics& graphics, ColourDepth depth, bool utf8, std::string& out);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<uint64_t> sent_;  // per cell: upper colour << 32 | lower colour
};

}  // namespace torven::display
