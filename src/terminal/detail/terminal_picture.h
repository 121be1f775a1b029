// The 320 x 200 graphics screen as terminal cells: libchafa picks each cell's symbol and colours
// for the terminal's colour depth, from the cell's own pixels where cells cover whole pixels; a
// caption whose glyphs are smaller than the cells can show is written as text where it lies. Sent
// row by row, only the rows that changed. Used by the curses presentation while the graphics
// screen is on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/graphics.h"

namespace torven::terminal {

/// How many colours the terminal can show in a cell.
enum class ColourDepth { kTrueColour, k256, k16, k8 };

/// The 8-bit intensity of a 6-bit palette intensity.
inline uint8_t EightBit(uint8_t sixBit) {
  return static_cast<uint8_t>(((sixBit & 63) * 255 + 31) / 63);
}

class PictureEncoder {
 public:
  PictureEncoder();
  ~PictureEncoder();
  PictureEncoder(const PictureEncoder&) = delete;
  PictureEncoder& operator=(const PictureEncoder&) = delete;

  /// Fits the picture into a terminal of `columns` x `rows`, keeping its aspect (a cell is about
  /// twice as high as wide), at most a cell for a pixel across and for two down; everything is
  /// sent again next time.
  void Fit(int columns, int rows);
  /// Forgets what the terminal shows, so that every row is sent again.
  void Invalidate();
  /// Appends the escapes that turn the last picture sent into `graphics`' screen: only the rows
  /// that changed, each placed by the cursor and ending in an attribute reset. Without UTF-8 every
  /// cell is a blank in its colour. Throws std::bad_alloc, before libchafa is asked, when the
  /// memory for the picture is short.
  void Encode(const display::Graphics& graphics, ColourDepth depth, bool utf8, std::string& out);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  struct Canvas;
  struct Caption;
  void Prepare(ColourDepth depth, bool utf8);
  const std::string& Blank(const display::Graphics& graphics, int colour);
  Caption CaptionOf(const display::Graphics& graphics) const;
  void SendRow(int row, std::string_view line, std::string& out);
  bool EncodeUniform(const display::Graphics& graphics, ColourDepth depth, std::string& out);
  void ToRgba(const display::Graphics& graphics, int top, int bottom);
  void EncodeWhole(const display::Graphics& graphics, const Caption& caption, std::string& out);
  void EncodeRuns(const display::Graphics& graphics, const Caption& caption, std::string& out);

  int columns_ = 0;
  int rows_ = 0;
  std::unique_ptr<Canvas> canvas_;
  std::array<uint32_t, 256> rgbaOf_{};  // the palette in 8-bit RGBA, as libchafa takes it
  std::vector<uint32_t> rgba_;          // the screen in it, where libchafa takes it
  std::vector<std::string> sent_;       // per row: what the terminal shows
};

/// A blank in the graphics screen's colour `colour` at `depth`, as the pictures colour a cell: its
/// SGR sequence and the blank. Throws std::bad_alloc as Encode does.
std::string ColouredBlank(const display::Graphics& graphics, int colour, ColourDepth depth);

/// Every cell of a `columns` x `rows` terminal as a blank in the graphics screen's colour 0 at
/// `depth`, whether or not the terminal erases in the current background colour, then the cursor
/// home; with `lastCell` false the bottom right cell is left out: writing it would scroll the
/// screen. Throws std::bad_alloc as Encode does.
std::string BlackTerminal(const display::Graphics& graphics, ColourDepth depth, int columns,
                          int rows, bool lastCell);

/// Appends `value` in decimal, as escape sequences carry numbers.
void AppendDecimal(std::string& out, int value);

}  // namespace torven::terminal
