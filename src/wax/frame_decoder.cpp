#include "wax/frame_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "wax/detail/wax_bytes.h"
#include "wax/wax_layout.h"

namespace torven::wax {

namespace {

constexpr int64_t kCellDataOffset = layout::kCellDataAt;
// A 99 x 99 frame's block and its border row and column, padded to whole blocks of 16 x 16.
constexpr size_t kStackColumnBytes = 112 * 112;
// Gathered columns take runs sixteen bytes at a time: a store may reach this far past the last
// column's end.
constexpr size_t kStoreBytes = 16;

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

// Where the decoder puts pixel (x, y), 0 <= x < width and 0 <= y < height: at
// base + x * xStep + y * yStep. A row-major target has xStep 1; the columns of a blank target
// are gathered with yStep -1, each column a run of bytes.
struct Placement {
  uint8_t* base = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  ptrdiff_t xStep = 1;
  ptrdiff_t yStep = 0;
};

// Copies `count` bytes that do not overlap. Runs are mostly a few bytes long: copies of fixed sizes
// that overlap in the middle cost a fraction of a call to memcpy.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t count) {
  const auto copy = [&](auto word) {
    constexpr size_t kSize = sizeof word;
    std::memcpy(&word, from, kSize);
    decltype(word) last;
    std::memcpy(&last, from + count - kSize, kSize);
    std::memcpy(to, &word, kSize);
    std::memcpy(to + count - kSize, &last, kSize);
  };
  if (count > 128) {
    std::memcpy(to, from, count);
  } else if (count >= 16) {
    // A column's worth, sixteen bytes at a time, the last sixteen overlapping the ones before.
    for (size_t done = 0; done + 16 < count; done += 16) std::memcpy(to + done, from + done, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    copy(uint64_t{});
  } else if (count >= 4) {
    copy(uint32_t{});
  } else if (count >= 2) {
    copy(uint16_t{});
  } else if (count == 1) {
    *to = *from;
  }
}

// Puts `colours` into column x from row `row` upwards (row 0 at y = bottom), clipped to `target`.
void PutColumn(const Placement& target, int64_t x, int64_t bottom, int64_t row,
               std::span<const uint8_t> colours) {
  if (x < 0 || x >= target.width) return;
  // Pixel i lies at y = bottom - row - i; keep the i with 0 <= y < height.
  const int64_t top = bottom - row;  // y of pixel 0
  const int64_t first = std::max<int64_t>(0, top - (target.height - 1));
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(colours.size()) - 1, top);
  if (first > last) return;
  uint8_t* out = target.base + x * target.xStep + (top - first) * target.yStep;
  if (target.yStep == -1) {
    CopyRun(out, colours.data() + first, static_cast<size_t>(last - first + 1));
    return;
  }
  for (int64_t i = first; i <= last; ++i, out -= target.yStep) *out = colours[i];
}

// Sixteen bytes that the compiler keeps in one vector register where the machine has them.
using Sixteen = uint8_t __attribute__((vector_size(16)));

// Bytes 0 to 7 of `a` and `b` interleaved, and bytes 8 to 15.
inline Sixteen LowHalves(Sixteen a, Sixteen b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Sixteen HighHalves(Sixteen a, Sixteen b) {
  return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                 31);
}

// Sixteen rows of sixteen bytes turned about the diagonal. Interleaving row i with row i + 8 moves
// each byte's place (row, column), eight bits, one bit round; four rounds swap row and column.
inline void TransposeSixteen(Sixteen (&rows)[16]) {
  for (int round = 0; round < 4; ++round) {
    Sixteen turned[16];
    for (int i = 0; i < 8; ++i) {
      turned[2 * i] = LowHalves(rows[i], rows[i + 8]);
      turned[2 * i + 1] = HighHalves(rows[i], rows[i + 8]);
    }
    for (int i = 0; i < 16; ++i) rows[i] = turned[i];
  }
}

constexpr size_t kBlockSide = 16;

size_t WholeBlocks(size_t count) {
  return (count + kBlockSide - 1) / kBlockSide * kBlockSide;
}

// Writes the gathered columns into the target's rows: column x of `columns` (`columnBytes` apart,
// both it and the count of columns whole blocks of sixteen) holds the target's column x from its
// bottom row up. Sixteen by sixteen throughout, the padding turned with the rest and left out of
// the rows, which takes a fraction of writing each pixel a row apart.
void ColumnsToRows(const uint8_t* columns, size_t columnBytes, const PixelRect& target) {
  const auto width = static_cast<size_t>(target.width);
  const auto height = static_cast<size_t>(target.height);
  for (size_t x0 = 0; x0 < width; x0 += kBlockSide) {
    const size_t across = std::min(kBlockSide, width - x0);
    for (size_t k0 = 0; k0 < height; k0 += kBlockSide) {
      Sixteen rows[kBlockSide];
      for (size_t i = 0; i < kBlockSide; ++i)
        std::memcpy(&rows[i], columns + (x0 + i) * columnBytes + k0, sizeof(Sixteen));
      TransposeSixteen(rows);
      const size_t up = std::min(kBlockSide, height - k0);
      uint8_t* row = target.pixels + (height - 1 - k0) * static_cast<size_t>(target.stride) + x0;
      if (across == kBlockSide) {
        for (size_t j = 0; j < up; ++j, row -= target.stride)
          std::memcpy(row, &rows[j], sizeof(Sixteen));
      } else {
        for (size_t j = 0; j < up; ++j, row -= target.stride) {
          uint8_t whole[kBlockSide];
          std::memcpy(whole, &rows[j], sizeof whole);
          CopyRun(row, whole, across);
        }
      }
    }
  }
}

void DecodePlainCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                     int32_t frameIndex, const Placement& target, int32_t originX, int32_t originY,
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
                     int32_t frameIndex, const Placement& target, int32_t originX, int32_t originY,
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
    // Gathered columns are runs of bytes: row k of column x (from the bottom) lies k - bottom
    // from base + x * xStep, and the rows the target holds are those from 1 - height to 0 there.
    uint8_t* const column =
        target.yStep == -1 && x >= 0 && x < target.width ? target.base + x * target.xStep : nullptr;
    // A short run that lies wholly in the column goes in as sixteen bytes, which costs less than
    // a copy of its own length; the bytes stored past its end are not the column's until they are
    // covered by the next run or cleared where that is not a run of colours straight after it.
    // Columns are gathered in turn from the left, and nothing was gathered yet past them.
    uint8_t* uncleared = nullptr;
    const auto clear = [&] {
      if (uncleared != nullptr) std::memset(uncleared, 0, kStoreBytes);
      uncleared = nullptr;
    };
    // The limit is tested before each control byte only: a literal run is taken whole even
    // where it reaches past the next column's start.
    while (p < limit) {
      if (p < 1 || p > size) {
        clear();
        throw DecodeFault(kIllegalFunctionCall, frameIndex);
      }
      const uint8_t control = data[static_cast<size_t>(p - 1)];
      ++p;
      if (control >= 0x80) {
        clear();
        row += control - 0x80;
        continue;
      }
      if (control > size - p + 1) {
        clear();
        throw DecodeFault(kIllegalFunctionCall, frameIndex);
      }
      if (column != nullptr) {
        const int64_t at = row - bottom;
        const uint8_t* const from = data.data() + (p - 1);
        if (at >= 1 - target.height && at + control <= 1 && control <= kStoreBytes &&
            p - 1 + static_cast<int64_t>(kStoreBytes) <= size) {
          uint8_t sixteen[kStoreBytes];
          std::memcpy(sixteen, from, kStoreBytes);
          std::memcpy(column + at, sixteen, kStoreBytes);
          uncleared = column + at + control;
        } else {
          clear();
          const int64_t kept = std::max<int64_t>(0, 1 - target.height - at);
          const int64_t end = std::min<int64_t>(control, 1 - at);
          if (kept < end)
            CopyRun(column + (at + kept), from + kept, static_cast<size_t>(end - kept));
        }
      } else {
        PutColumn(target, x, bottom, row, data.subspan(static_cast<size_t>(p - 1), control));
      }
      row += control;
      p += control;
    }
    clear();
  }
}

void Decode(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
            int32_t frameIndex, const Placement& target, int32_t originX, int32_t originY,
            const CellRules& rules) {
  if (cell.COMP == 0) {
    DecodePlainCell(wax, fme, cell, frameIndex, target, originX, originY, rules);
  } else {
    DecodeCodedCell(wax, fme, cell, frameIndex, target, originX, originY, rules);
  }
}

}  // namespace

void DecodeCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                int32_t frameIndex, const PixelRect& target, int32_t originX, int32_t originY,
                const CellRules& rules) {
  if (!target.blank || target.width <= 0 || target.height <= 0) {
    Decode(wax, fme, cell, frameIndex,
           Placement{target.pixels, target.width, target.height, 1, target.stride}, originX,
           originY, rules);
    return;
  }
  // Column by column into a copy laid out by columns, bottom row first, then into the rows. A
  // record's block fits on the stack: no allocation for each frame, which threads would share.
  // Columns and their count are padded to whole blocks, so that every block is turned whole.
  const size_t columnBytes = WholeBlocks(static_cast<size_t>(target.height));
  const size_t bytes = WholeBlocks(static_cast<size_t>(target.width)) * columnBytes;
  alignas(16) uint8_t onStack[kStackColumnBytes + kStoreBytes];
  std::vector<uint8_t> onHeap;
  uint8_t* columns = onStack;
  if (bytes > kStackColumnBytes) {
    onHeap.resize(bytes + kStoreBytes);
    columns = onHeap.data();
  } else {
    std::memset(columns, 0, bytes);
  }
  const Placement gathered{columns + (target.height - 1), target.width, target.height,
                           static_cast<ptrdiff_t>(columnBytes), -1};
  try {
    Decode(wax, fme, cell, frameIndex, gathered, originX, originY, rules);
  } catch (...) {
    // The pixels put before a fault stay.
    ColumnsToRows(columns, columnBytes, target);
    throw;
  }
  ColumnsToRows(columns, columnBytes, target);
}

}  // namespace torven::wax
