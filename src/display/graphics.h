// The graphics screen: 320 x 200 palette indices in memory with a 256-colour palette, the drawing
// operations the conversion uses, and the mode switch. The terminal presents it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torven::display {

/// A palette colour: red, green and blue intensities 0 to 63.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

/// A text as DrawText drew it.
struct DrawnText {
  std::string text;
  int32_t x = 0;
  int32_t y = 0;
  int foreground = 0;
  int background = 0;
};

class Graphics {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  /// 320 x 200, 256 colours, cleared to colour 0.
  void EnterGraphicsMode();
  /// Back to the text console (the callers clear it or set the cursor before they print).
  void ReturnToTextMode();
  bool InGraphicsMode() const { return graphicsMode_; }

  /// Colour k (first..last) takes bytes 3k, 3k+1, 3k+2 of `palette` as red, green, blue, low 6
  /// bits.
  void SetPalette(std::span<const uint8_t> palette, int first, int last);

  // Drawing replaces the pixels; everything is clipped to the screen.
  /// One pixel.
  void DrawPoint(int colour, int32_t x, int32_t y) {
    if (static_cast<uint32_t>(x) < kWidth && static_cast<uint32_t>(y) < kHeight) {
      pixels_[y * kWidth + x] = static_cast<uint8_t>(colour);
      changed_ = true;
    }
  }
  /// The pixels, for a caller that sets many of them itself (the frame decoder): row y starts
  /// at y * kWidth. Taking them counts as a change.
  std::span<uint8_t> DrawingSurface() {
    changed_ = true;
    return pixels_;
  }
  /// Outline, corners included, corners in either order.
  void DrawRectangle(int colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  /// Filled rectangle, corners included, corners in either order.
  void FillRectangle(int colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  /// Cells of 8 x 14 pixels from (x, y) rightwards: glyph pixels in `foreground`, the rest in
  /// `background`.
  void DrawText(int foreground, int background, std::string_view text, int32_t x, int32_t y);

  /// Copies the rectangle (corners included) into `buffer` as a BlockImage: 16-bit LE width - 1,
  /// 16-bit LE height - 1, then the pixels row by row. A rectangle not wholly on the screen copies
  /// nothing and sets both header words to 0. Throws Fault "Illegal function call" when the
  /// BlockImage does not fit into `buffer`.
  void GetBlock(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::span<uint8_t> buffer);
  /// Draws a BlockImage with its top-left pixel at (x, y), clipped.
  void PutBlock(int32_t x, int32_t y, std::span<const uint8_t> block);

  /// The last text drawn (the pixels may have been drawn over since); the terminal shows it as
  /// text where its cells are too coarse for the glyphs.
  const DrawnText& LastText() const { return lastText_; }

  uint8_t Pixel(int x, int y) const { return pixels_[y * kWidth + x]; }
  std::span<const uint8_t> Pixels() const { return pixels_; }
  const std::array<Rgb, 256>& Palette() const { return palette_; }
  /// Grows with every change of the pixels, the palette or the mode (counted when asked, so that
  /// drawing a pixel costs one flag).
  uint64_t Version() const {
    if (changed_) {
      ++version_;
      changed_ = false;
    }
    return version_;
  }

 private:
  std::array<uint8_t, kWidth * kHeight> pixels_{};
  std::array<Rgb, 256> palette_{};
  bool graphicsMode_ = false;
  DrawnText lastText_;
  mutable bool changed_ = false;
  mutable uint64_t version_ = 0;
};

}  // namespace torven::display
