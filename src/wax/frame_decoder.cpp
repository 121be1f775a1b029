#include "wax/frame_decoder.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "wax/wax_bytes.h"
#include "wax/wax_layout.h"

namespace torven::wax {

namespace {

constexpr int64_t kCellDataOffset = layout::kCellDataAt;

Fault DecodeFault(const char* message, int32_t frameIndex) {
  return Fault(FaultKind::kRunTime, message, "decoding frame " + std::to_string(frameIndex));
}

// `count` bytes from `position`: a view of the file where it holds them all, else a copy in
// `scratch` with the bytes it does not hold as 0.
std::span<const uint8_t> FileBytes(std::span<const uint8_t> wax, int64_t position, int64_t count,
                                   std::vector<uint8_t>& scratch) {
  const auto size = static_cast<int64_t>(wax.size());
  if (position >= 0 && position <= size && count <= size - position) {
    return wax.subspan(static_cast<size_t>(position), static_cast<size_t>(count));
  }
  scratch.resize(static_cast<size_t>(count));
  ReadAt(wax, position, scratch);
  return scratch;
}

// The data buffer: `count` bytes from `position`, with the faults of a buffer that cannot be made.
std::span<const uint8_t> DataBuffer(std::span<const uint8_t> wax, int64_t position, int64_t count,
                                    int32_t frameIndex, const CellRules& rules,
                                    std::vector<uint8_t>& scratch) {
  if (count < 0) throw DecodeFault(kIllegalFunctionCall, frameIndex);
  if (count > rules.maxBufferBytes) throw DecodeFault(kOutOfStringSpace, frameIndex);
  return FileBytes(wax, position, count, scratch);
}

// Puts `colours` into column x from row `row` upwards (row 0 at y = bottom), clipped to `target`.
void PutColumn(const PixelRect& target, int64_t x, int64_t bottom, int64_t row,
               std::span<const uint8_t> colours) {
  if (x < 0 || x >= target.width) return;
  // Pixel i lies at y = bottom - row - i; keep the i with 0 <= y < height.
  const int64_t top = bottom - row;  // y of pixel 0
  const int64_t first = std::max<int64_t>(0, top - (target.height - 1));
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(colours.size()) - 1, top);
  if (first > last) return;
  uint8_t* out = target.pixels + (top - first) * target.stride + x;
  for (int64_t i = first; i <= last; ++i, out -= target.stride) *out = colours[i];
}

void DecodePlainCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                     int32_t frameIndex, const PixelRect& target, int32_t originX, int32_t originY,
                     const CellRules& rules) {
  // The byte count is a 16-bit product: cells are read that way, and files rely on it.
  const int64_t product = int64_t{cell.SIZEX} * cell.SIZEY;
  const int64_t count = rules.plainCountIn16Bits ? Wrap16(product) : product;
  std::vector<uint8_t> scratch;
  std::span<const uint8_t> data =
      DataBuffer(wax, int64_t{fme.FMENDX} + kCellDataOffset, count, frameIndex, rules, scratch);
  // Column by column from the bottom up; a column holds |SIZEY| bytes (a negative height can
  // only come with a negative width here, the product being positive).
  const int64_t bottom = int64_t{originY} + cell.SIZEY;
  const size_t height = static_cast<size_t>(cell.SIZEY < 0 ? -cell.SIZEY : cell.SIZEY);
  int64_t x = originX;
  for (size_t i = 0; i < data.size(); i += height) {
    ++x;
    PutColumn(target, x, bottom, 0, data.subspan(i, std::min(height, data.size() - i)));
  }
}

void DecodeCodedCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                     int32_t frameIndex, const PixelRect& target, int32_t originX, int32_t originY,
                     const CellRules& rules) {
  const int32_t columns = cell.SIZEX > 0 ? cell.SIZEX : 0;
  const int64_t tablePosition = int64_t{fme.FMENDX} + kCellDataOffset;
  std::vector<uint8_t> tableScratch;
  std::span<const uint8_t> table =
      FileBytes(wax, tablePosition, 4 * int64_t{columns}, tableScratch);
  std::vector<uint8_t> dataScratch;
  std::span<const uint8_t> data = DataBuffer(wax, tablePosition + 4 * int64_t{columns},
                                             cell.DATASZE, frameIndex, rules, dataScratch);
  const auto size = static_cast<int64_t>(data.size());

  // Column starts are differences of the table's entries in 32-bit arithmetic that wraps; the
  // last column runs to the end of the data buffer.
  const uint32_t first = columns > 0 ? static_cast<uint32_t>(LoadS32(table.data())) : 0;
  auto columnStart = [&](int32_t c) -> int64_t {
    auto entry = static_cast<uint32_t>(LoadS32(table.data() + 4 * (c - 1)));
    return static_cast<int32_t>(entry - first + 1u);
  };

  const int64_t bottom = int64_t{originY} + cell.SIZEY;
  int64_t next = columns > 0 ? columnStart(1) : 0;
  for (int32_t c = 1; c <= columns; ++c) {
    int64_t p = next;
    next = c < columns ? columnStart(c + 1) : size + 1;
    const int64_t limit = next;
    const int64_t x = int64_t{originX} + c;
    int64_t row = 0;
    // The limit is tested before each control byte only: a literal run is taken whole even
    // where it reaches past the next column's start.
    while (p < limit) {
      if (p < 1 || p > size) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      const uint8_t control = data[static_cast<size_t>(p - 1)];
      ++p;
      if (control >= 0x80) {
        row += control - 0x80;
        continue;
      }
      if (control > size - p + 1) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      PutColumn(target, x, bottom, row, data.subspan(static_cast<size_t>(p - 1), control));
      row += control;
      p += control;
    }
  }
}

}  // namespace

void DecodeCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                int32_t frameIndex, const PixelRect& target, int32_t originX, int32_t originY,
                const CellRules& rules) {
  if (cell.COMP == 0) {
    DecodePlainCell(wax, fme, cell, frameIndex, target, originX, originY, rules);
  } else {
    DecodeCodedCell(wax, fme, cell, frameIndex, target, originX, originY, rules);
  }
}

}  // namespace torven::wax
