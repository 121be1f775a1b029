/*
 * Draws numbered pixel blocks into one indexed picture. BuildContactSheet first picks two palette
 * entries for the bands and the lines, then has DrawCell paint each entry onto a Canvas at single
 * size, and enlarges the finished canvas only at the end. The drawing works in palette indices;
 * colour values matter only while ClosestEntry searches and when the palette is converted for the
 * picture.
 */
#include "common/contact_sheet.h"

#include <limits>
#include <string>
#include <vector>

#include "common/sheet_layout.h"
#include "display/font.h"

namespace torven::tools {

namespace {

// The greys of the sheet's bands and lines, as 6-bit intensities.
constexpr int kDarkGrey = 16;
constexpr int kLightGrey = 48;

class Canvas {
 public:
  Canvas(int width, int height, uint8_t fill)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

  // Points outside the canvas are dropped, so Fill and Text need no clipping of their own.
  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  }
  void Fill(int x, int y, int width, int height, uint8_t colour) {
    for (int row = y; row < y + height; ++row)
      for (int col = x; col < x + width; ++col) Set(col, row, colour);
  }
  // Sets only the pixels whose glyph bit is 1 and leaves the background as it was; bit 0x80 is the
  // leftmost column. Text stays on one line and is cut off at the canvas edge.
  void Text(int x, int y, const std::string& text, uint8_t colour) {
    for (char c : text) {
      const auto& glyph = display::Glyph(static_cast<uint8_t>(c));
      for (int row = 0; row < display::kGlyphHeight; ++row)
        for (int col = 0; col < display::kGlyphWidth; ++col)
          if (glyph[row] & (0x80 >> col)) Set(x + col, y + row, colour);
      x += display::kGlyphWidth;
    }
  }
  // Every pixel repeated `scale` times across and down.
  std::vector<uint8_t> Scaled(int scale) const {
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * scale * scale);
    // Each row is written out `scale` times: at scale 2 the row 7 9 becomes 7 7 9 9, twice.
    for (int y = 0; y < height_; ++y)
      for (int repeat = 0; repeat < scale; ++repeat)
        for (int x = 0; x < width_; ++x)
          out.insert(out.end(), scale, pixels_[static_cast<size_t>(y) * width_ + x]);
    return out;
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

void DrawCell(Canvas& sheet, const SheetEntry& entry, int index, uint8_t band, uint8_t line) {
  const SheetPoint cell = CellOrigin(index);
  // The order matters: the whole cell gets the line colour first, and what the band and the square
  // leave uncovered remains as grid lines.
  sheet.Fill(cell.x, cell.y, kCellWidth + 1, kCellHeight + 1, line);
  sheet.Fill(cell.x + 1, cell.y + 1, pac::kSquareSide, kLabelBand, band);
  const SheetPoint label = LabelOrigin(index);
  sheet.Text(label.x, label.y, std::to_string(entry.number), line);

  const SheetPoint square = SquareOrigin(index);
  sheet.Fill(square.x, square.y, pac::kSquareSide, pac::kSquareSide, 0);
  for (int y = 0; y < entry.height; ++y) {
    // With topRow -2, block rows 0 and 1 fall above the square and are skipped, and row 2 lands on
    // square row 0.
    const int row = entry.placement.topRow + y;
    if (row < 0 || row >= pac::kSquareSide) continue;
    for (int x = 0; x < entry.width; ++x) {
      const int col = entry.placement.leftCol + x;
      // The square clips a block that reaches past it, as the editor does.
      if (col >= 0 && col < pac::kSquareSide)
        sheet.Set(square.x + col, square.y + row,
                  entry.pixels[static_cast<size_t>(y) * static_cast<size_t>(entry.width) +
                               static_cast<size_t>(x)]);
    }
  }
}

}  // namespace

// Compares squared distances over the low 6 bits of each component. The strict comparison keeps
// the lowest entry on a tie.
uint8_t ClosestEntry(std::span<const uint8_t> pacPalette, int red, int green, int blue, int avoid) {
  int best = 1;
  int bestDistance = std::numeric_limits<int>::max();
  for (int entry = 1; entry < 256; ++entry) {
    if (entry == avoid) continue;
    const int dr = (pacPalette[3 * entry] & 0x3F) - red;
    const int dg = (pacPalette[3 * entry + 1] & 0x3F) - green;
    const int db = (pacPalette[3 * entry + 2] & 0x3F) - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

IndexedPicture BuildContactSheet(std::span<const SheetEntry> entries,
                                 std::span<const uint8_t> pacPalette, int scale, bool opaque) {
  // Index 0 stays for the squares' empty pixels, so the bands and lines never turn transparent.
  const uint8_t band = ClosestEntry(pacPalette, kDarkGrey, kDarkGrey, kDarkGrey);
  const uint8_t line = ClosestEntry(pacPalette, kLightGrey, kLightGrey, kLightGrey, band);

  const int count = static_cast<int>(entries.size());
  Canvas sheet(SheetWidth(count), SheetHeight(count), band);
  for (int index = 0; index < count; ++index)
    DrawCell(sheet, entries[static_cast<size_t>(index)], index, band, line);

  IndexedPicture picture;
  picture.width = SheetWidth(count) * scale;
  picture.height = SheetHeight(count) * scale;
  picture.pixels = sheet.Scaled(scale);
  picture.palette = ScalePalette(pacPalette);
  picture.transparentZero = !opaque;
  return picture;
}

}  // namespace torven::tools
