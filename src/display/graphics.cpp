/*
 * Draws into one array of palette indices, stored row after row, which a presenter later reads.
 * Fills, text and blocks first have ClipToScreen cut their rectangle to the screen, so the loops
 * after it index that array without further checks. GetBlock copies pixels out in the layout
 * PutBlock takes back: a four-byte header, then the rows. Changes to pixels, palette or mode set
 * changed_, which Version() in the header turns into a new count when asked.
 */
#include "display/graphics.h"

#include <algorithm>
#include <cstddef>

#include "base/fault.h"
#include "base/numbers.h"
#include "display/font.h"

namespace torven::display {
namespace {

constexpr size_t kBlockHeaderBytes = 4;

// A rectangle in screen coordinates, corners included. 64-bit so that far-off int32 corners and
// text cells beyond them never overflow.
struct Box {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// Orders the corners and cuts the rectangle to the screen; false when nothing of it is on screen.
bool ClipToScreen(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Box& box) {
  // Taking the smaller corner against 0 and the larger against the last pixel orders and clips in
  // one step. Corners 330 and 310 give 310 to 319; 330 and 340 give 330 to 319, an empty range
  // that the return value reports.
  box.left = std::max<int64_t>(std::min(x1, x2), 0);
  box.right = std::min<int64_t>(std::max(x1, x2), Graphics::kWidth - 1);
  box.top = std::max<int64_t>(std::min(y1, y2), 0);
  box.bottom = std::min<int64_t>(std::max(y1, y2), Graphics::kHeight - 1);
  return box.left <= box.right && box.top <= box.bottom;
}

}  // namespace

void Graphics::EnterGraphicsMode() {
  pixels_.fill(0);
  graphicsMode_ = true;
  changed_ = true;
}

void Graphics::ReturnToTextMode() {
  graphicsMode_ = false;
  changed_ = true;
}

void Graphics::SetPalette(std::span<const uint8_t> palette, int first, int last) {
  // A short palette reads as 0s past its end, like a short file read.
  auto byteAt = [&](size_t index) -> uint8_t {
    return index < palette.size() ? static_cast<uint8_t>(palette[index] & 0x3F) : 0;
  };
  for (int k = std::max(first, 0); k <= std::min(last, 255); ++k) {
    const size_t base = static_cast<size_t>(k) * 3;
    palette_[k] = Rgb{byteAt(base), byteAt(base + 1), byteAt(base + 2)};
  }
  changed_ = true;
}

void Graphics::DrawRectangle(int colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  FillRectangle(colour, x1, y1, x2, y1);
  FillRectangle(colour, x1, y2, x2, y2);
  FillRectangle(colour, x1, y1, x1, y2);
  FillRectangle(colour, x2, y1, x2, y2);
}

void Graphics::FillRectangle(int colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Box box;
  if (!ClipToScreen(x1, y1, x2, y2, box)) return;
  for (int64_t y = box.top; y <= box.bottom; ++y) {
    uint8_t* row = pixels_.data() + y * kWidth;
    std::fill(row + box.left, row + box.right + 1, static_cast<uint8_t>(colour));
  }
  changed_ = true;
}

void Graphics::DrawText(int foreground, int background, std::string_view text, int32_t x,
                        int32_t y) {
  // Recorded before any clipping, so LastText() gives the whole text even when none of its cells
  // reaches the screen.
  lastText_.text.assign(text);
  lastText_.x = x;
  lastText_.y = y;
  lastText_.foreground = foreground;
  lastText_.background = background;
  bool drawn = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t cellLeft = x + static_cast<int64_t>(i) * kGlyphWidth;
    if (cellLeft >= kWidth) break;  // this cell and every later one lie right of the screen
    Box box;
    if (!ClipToScreen(cellLeft, y, cellLeft + kGlyphWidth - 1, int64_t{y} + kGlyphHeight - 1,
                      box)) {
      // Skips rather than stops, because a cell left of the screen can be followed by visible
      // ones: with x = -10 the first cell covers -10 to -3, the second -2 to 5.
      continue;
    }
    const auto& glyph = Glyph(static_cast<uint8_t>(text[i]));
    if (box.right - box.left == kGlyphWidth - 1 && box.bottom - box.top == kGlyphHeight - 1) {
      // A whole cell on the screen, as captions are: no clipping per pixel.
      uint8_t* cell = pixels_.data() + box.top * kWidth + box.left;
      for (int row = 0; row < kGlyphHeight; ++row, cell += kWidth) {
        for (int bit = 0; bit < kGlyphWidth; ++bit) {
          cell[bit] = static_cast<uint8_t>((glyph[row] & (0x80 >> bit)) ? foreground : background);
        }
      }
      drawn = true;
      continue;
    }
    for (int64_t py = box.top; py <= box.bottom; ++py) {
      // Offsets count from the unclipped cell, so a cut glyph keeps its shape: at y = -4 the first
      // visible line is glyph row 4.
      const uint8_t bits = glyph[py - y];
      for (int64_t px = box.left; px <= box.right; ++px) {
        const bool set = (bits & (0x80 >> (px - cellLeft))) != 0;
        pixels_[py * kWidth + px] = static_cast<uint8_t>(set ? foreground : background);
      }
    }
    drawn = true;
  }
  if (drawn) changed_ = true;
}

void Graphics::GetBlock(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::span<uint8_t> buffer) {
  const bool onScreen = x1 >= 0 && y1 >= 0 && x2 < kWidth && y2 < kHeight;
  const bool ordered = x1 <= x2 && y1 <= y2;
  size_t needed = kBlockHeaderBytes;
  if (onScreen && ordered) {
    needed += static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1);
  }
  // Checked before anything is written, so a throw leaves the buffer untouched. The whole screen
  // needs 4 + 320 x 200 = 64004 bytes, and a rectangle off the screen still needs the header's 4.
  if (buffer.size() < needed) {
    throw Fault(FaultKind::kRunTime, kIllegalFunctionCall, "copying a pixel block");
  }
  if (!onScreen || !ordered) {
    StoreU16(buffer.data(), 0);
    StoreU16(buffer.data() + 2, 0);
    return;
  }
  StoreU16(buffer.data(), static_cast<uint16_t>(x2 - x1));
  StoreU16(buffer.data() + 2, static_cast<uint16_t>(y2 - y1));
  uint8_t* out = buffer.data() + kBlockHeaderBytes;
  for (int32_t row = y1; row <= y2; ++row) {
    const uint8_t* source = pixels_.data() + row * kWidth;
    out = std::copy(source + x1, source + x2 + 1, out);
  }
}

void Graphics::PutBlock(int32_t x, int32_t y, std::span<const uint8_t> block) {
  if (block.size() < kBlockHeaderBytes) return;
  // The header holds each size less 1, so both are at least 1 here and the division below cannot
  // be by zero.
  const int64_t width = LoadU16(block.data()) + 1;
  const int64_t height = LoadU16(block.data() + 2) + 1;
  const std::span<const uint8_t> data = block.subspan(kBlockHeaderBytes);
  // Rows the span holds only in part are drawn as far as it goes.
  const int64_t rowsHeld =
      std::min<int64_t>(height, (static_cast<int64_t>(data.size()) + width - 1) / width);
  // The count is rounded up: 25 bytes at width 10 hold 3 rows, the last with 5 pixels.
  if (rowsHeld == 0) return;
  Box box;
  if (!ClipToScreen(x, y, int64_t{x} + width - 1, int64_t{y} + rowsHeld - 1, box)) return;
  for (int64_t py = box.top; py <= box.bottom; ++py) {
    const int64_t rowStart = (py - y) * width;
    const int64_t first = rowStart + (box.left - x);
    const int64_t last =
        std::min<int64_t>(rowStart + (box.right - x), static_cast<int64_t>(data.size()) - 1);
    // Only the last held row can be short. When its bytes end left of the visible part, nothing
    // remains to copy and no row follows.
    if (first > last) break;
    std::copy(data.begin() + first, data.begin() + last + 1,
              pixels_.begin() + py * kWidth + box.left);
  }
  changed_ = true;
}

}  // namespace torven::display
