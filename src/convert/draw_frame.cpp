#include "convert/draw_frame.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "display/console.h"
#include "display/pc_colours.h"
#include "wax/wax_layout.h"
#include "wax/wax_reading.h"

namespace torven::convert {

namespace {

constexpr int64_t kCellDataOffset = wax::layout::kCellDataAt;
constexpr int64_t kMaxBufferBytes = 32767;

Fault DecodeFault(const char* message, int32_t frameIndex) {
  return Fault(FaultKind::kRunTime, message, "decoding frame " + std::to_string(frameIndex));
}

// Centre of `size` pixels on a screen of `screen` pixels. The difference is taken in 16 bits.
int32_t CentreOrigin(int screen, int16_t size) {
  const int16_t room = Wrap16(screen - size);
  return static_cast<int32_t>(RoundHalfEven(room / 2.0));
}

// The data buffer: `count` bytes from `position` of the WAX file.
std::vector<uint8_t> ReadDataBuffer(std::span<const uint8_t> wax, int64_t position, int64_t count,
                                    int32_t frameIndex) {
  if (count < 0) throw DecodeFault(kIllegalFunctionCall, frameIndex);
  if (count > kMaxBufferBytes) throw DecodeFault(kOutOfStringSpace, frameIndex);
  std::vector<uint8_t> buffer(static_cast<size_t>(count));
  wax::ReadAt(wax, position, buffer);
  return buffer;
}

// Sets one pixel of column x, `row` rows up from `bottom`; rows far above the screen are dropped
// here so that the row count may grow without bound.
void DrawColumnPoint(display::Graphics& graphics, int colour, int32_t x, int32_t bottom,
                     int64_t row) {
  int64_t y = bottom - row;
  if (y < std::numeric_limits<int32_t>::min()) return;
  graphics.DrawPoint(1, colour, x, static_cast<int32_t>(y));
}

void DrawPlainCell(display::Graphics& graphics, std::span<const uint8_t> wax,
                   const wax::FMEREC& fme, const wax::CELLREC& cell, FrameOrigin origin,
                   int32_t frameIndex) {
  // The byte count is a 16-bit product: cells are read that way, and files rely on it.
  const int16_t count = Wrap16(cell.SIZEX * cell.SIZEY);
  std::vector<uint8_t> data =
      ReadDataBuffer(wax, int64_t{fme.FMENDX} + kCellDataOffset, count, frameIndex);
  // Column by column from the bottom up; a column holds |SIZEY| bytes (a negative height can
  // only come with a negative width here, the product being positive).
  const int32_t bottom = origin.originY + cell.SIZEY;
  const size_t height = static_cast<size_t>(cell.SIZEY < 0 ? -cell.SIZEY : cell.SIZEY);
  int32_t x = origin.originX;
  for (size_t i = 0; i < data.size(); i += height) {
    ++x;
    const size_t end = std::min(data.size(), i + height);
    for (size_t k = i; k < end; ++k) {
      graphics.DrawPoint(1, data[k], x, bottom - static_cast<int32_t>(k - i));
    }
  }
}

void DrawCodedCell(display::Graphics& graphics, std::span<const uint8_t> wax,
                   const wax::FMEREC& fme, const wax::CELLREC& cell, FrameOrigin origin,
                   int32_t frameIndex) {
  int32_t columns = cell.SIZEX > 0 ? cell.SIZEX : 0;
  int64_t tablePosition = int64_t{fme.FMENDX} + kCellDataOffset;
  std::vector<uint8_t> table(static_cast<size_t>(columns) * 4);
  wax::ReadAt(wax, tablePosition, table);
  std::vector<uint8_t> data =
      ReadDataBuffer(wax, tablePosition + 4 * int64_t{columns}, cell.DATASZE, frameIndex);
  const auto size = static_cast<int64_t>(data.size());

  // Column starts are differences of the table's entries in 32-bit arithmetic that wraps.
  std::vector<int32_t> columnStart(static_cast<size_t>(columns));
  uint32_t first = columns > 0 ? static_cast<uint32_t>(LoadS32(table.data())) : 0;
  for (int32_t c = 0; c < columns; ++c) {
    auto entry = static_cast<uint32_t>(LoadS32(table.data() + 4 * c));
    columnStart[c] = static_cast<int32_t>(entry - first + 1u);
  }

  int32_t bottom = origin.originY + cell.SIZEY;
  for (int32_t c = 1; c <= columns; ++c) {
    int32_t x = origin.originX + c;
    // The last column runs to the end of the data buffer.
    int64_t limit = c < columns ? columnStart[c] : size + 1;
    int64_t p = columnStart[c - 1];
    int64_t row = 0;
    // The limit is tested before each control byte only: a literal run is drawn whole even
    // where it reaches past the next column's start.
    while (p < limit) {
      if (p < 1 || p > size) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      uint8_t control = data[p - 1];
      ++p;
      if (control >= 0x80) {
        row += control - 0x80;
        continue;
      }
      if (control > size - p + 1) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      for (int i = 0; i < control; ++i) {
        DrawColumnPoint(graphics, data[p - 1], x, bottom, row);
        ++row;
        ++p;
      }
    }
  }
}

}  // namespace

FrameOrigin DrawFrame(display::Graphics& graphics, std::span<const uint8_t> wax,
                      const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                      int16_t slot, int32_t fileFrameCount) {
  FrameOrigin origin{CentreOrigin(display::Graphics::kWidth, cell.SIZEX),
                     CentreOrigin(display::Graphics::kHeight, cell.SIZEY)};
  if (cell.COMP == 0) {
    DrawPlainCell(graphics, wax, fme, cell, origin, frameIndex);
  } else {
    DrawCodedCell(graphics, wax, fme, cell, origin, frameIndex);
  }
  std::string caption =
      "Frame" + display::NumberText(slot) + " of" + display::NumberText(fileFrameCount) + "  ";
  graphics.DrawText(1, display::colour::kWhite, display::colour::kBlack, caption, 100, 185);
  return origin;
}

}  // namespace torven::convert
