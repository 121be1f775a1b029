#include "waxview/wax_source.h"

#include <algorithm>

#include "base/fault.h"
#include "base/numbers.h"
#include "wax/frame_table.h"
#include "wax/wax_image.h"

namespace torven::waxview {

WaxFrames ReadWax(const std::string& waxFileName) {
  wax::FrameTable frameTable;
  int32_t frameCount = 0;
  {
    // The image lives only while the walk runs.
    files::InputFile waxFile = files::InputFile::Open(waxFileName);
    std::vector<uint8_t> loadBuffer(wax::kLoadBytes);
    waxFile.ReadAt(0, loadBuffer);
    const wax::WaxImage image = wax::LoadWaxImage(loadBuffer);
    frameCount = image.frameCount;
    frameTable = wax::BuildFrameTable(image, waxFileName);
  }
  files::InputFile waxFile = files::InputFile::Open(waxFileName);
  return {frameCount, wax::ReadFrameHeaders(waxFile, frameTable, frameCount)};
}

// ---- The whole-frame decoder -----------------------------------------------------------------
// To be replaced by the conversion's own decoder into a picture of the frame's size once it
// ships; until then it follows the same cell rules and checks as convert::DrawFrame.

namespace {

constexpr int64_t kCellDataOffset = 24;
constexpr int64_t kMaxBufferBytes = 32767;

Fault DecodeFault(const char* message, int32_t frameIndex) {
  return Fault(FaultKind::kRunTime, message, "decoding frame " + std::to_string(frameIndex));
}

std::vector<uint8_t> ReadDataBuffer(files::InputFile& wax, int64_t position, int64_t count,
                                    int32_t frameIndex) {
  if (count < 0) throw DecodeFault(kIllegalFunctionCall, frameIndex);
  if (count > kMaxBufferBytes) throw DecodeFault(kOutOfStringSpace, frameIndex);
  std::vector<uint8_t> buffer(static_cast<size_t>(count));
  wax.ReadAt(position, buffer);
  return buffer;
}

// Row `row` of column `x`, counted from the bottom; rows above the top are dropped.
void SetColumnPixel(WholeFrame& frame, int32_t x, int64_t row, uint8_t colour) {
  if (row >= frame.height) return;
  const auto y = static_cast<size_t>(frame.height - 1 - row);
  frame.pixels[y * static_cast<size_t>(frame.width) + static_cast<size_t>(x)] = colour;
}

void DecodePlainCell(WholeFrame& frame, files::InputFile& wax, const wax::FMEREC& fme,
                     const wax::CELLREC& cell, int32_t frameIndex) {
  // The byte count is a 16-bit product, as torven reads the cell.
  const auto count = static_cast<int16_t>(cell.SIZEX * cell.SIZEY);
  if (count < 0) throw DecodeFault(kIllegalFunctionCall, frameIndex);
  // Mended: a product that wraps to a positive count would read a fraction of the pixels and
  // leave the rest 0; the data of such a frame do not fit the 32767-byte buffer.
  if (count != int64_t{cell.SIZEX} * cell.SIZEY) throw DecodeFault(kOutOfStringSpace, frameIndex);
  const std::vector<uint8_t> data =
      ReadDataBuffer(wax, int64_t{fme.FMENDX} + kCellDataOffset, count, frameIndex);
  if (frame.width == 0 || frame.height == 0) return;
  // Column by column from the left, each from its bottom pixel up.
  for (size_t i = 0; i < data.size(); ++i) {
    const auto x = static_cast<int32_t>(i / static_cast<size_t>(frame.height));
    SetColumnPixel(frame, x, static_cast<int64_t>(i % static_cast<size_t>(frame.height)), data[i]);
  }
}

void DecodeCodedCell(WholeFrame& frame, files::InputFile& wax, const wax::FMEREC& fme,
                     const wax::CELLREC& cell, int32_t frameIndex) {
  const int32_t columns = std::max<int32_t>(cell.SIZEX, 0);
  const int64_t tablePosition = int64_t{fme.FMENDX} + kCellDataOffset;
  std::vector<uint8_t> table(static_cast<size_t>(columns) * 4);
  wax.ReadAt(tablePosition, table);
  const std::vector<uint8_t> data =
      ReadDataBuffer(wax, tablePosition + 4 * int64_t{columns}, cell.DATASZE, frameIndex);
  const auto size = static_cast<int64_t>(data.size());

  // Column starts are differences of the table's entries in 32-bit arithmetic that wraps.
  std::vector<int32_t> columnStart(static_cast<size_t>(columns));
  const uint32_t first = columns > 0 ? static_cast<uint32_t>(LoadS32(table.data())) : 0;
  for (int32_t c = 0; c < columns; ++c) {
    const auto entry = static_cast<uint32_t>(LoadS32(table.data() + 4 * c));
    columnStart[static_cast<size_t>(c)] = static_cast<int32_t>(entry - first + 1u);
  }

  for (int32_t c = 1; c <= columns; ++c) {
    // The last column runs to the end of the data buffer.
    const int64_t limit = c < columns ? columnStart[static_cast<size_t>(c)] : size + 1;
    int64_t p = columnStart[static_cast<size_t>(c - 1)];
    int64_t row = 0;
    // The limit is tested before each control byte only: a literal run is taken whole.
    while (p < limit) {
      if (p < 1 || p > size) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      const uint8_t control = data[static_cast<size_t>(p - 1)];
      ++p;
      if (control >= 0x80) {
        row += control - 0x80;
        continue;
      }
      if (control > size - p + 1) throw DecodeFault(kIllegalFunctionCall, frameIndex);
      for (int i = 0; i < control; ++i) {
        SetColumnPixel(frame, c - 1, row, data[static_cast<size_t>(p - 1)]);
        ++row;
        ++p;
      }
    }
  }
}

}  // namespace

WholeFrame DecodeWholeFrame(const wax::FMEHEADER& headers, int32_t frameIndex,
                            files::InputFile& waxFile) {
  const wax::FMEREC& fme = headers.fme.at(static_cast<size_t>(frameIndex - 1));
  const wax::CELLREC& cell = headers.cell.at(static_cast<size_t>(frameIndex - 1));
  WholeFrame frame;
  if (cell.SIZEX > 0 && cell.SIZEY > 0) {
    frame.width = cell.SIZEX;
    frame.height = cell.SIZEY;
  }
  frame.pixels.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
  if (cell.COMP == 0) {
    DecodePlainCell(frame, waxFile, fme, cell, frameIndex);
  } else {
    DecodeCodedCell(frame, waxFile, fme, cell, frameIndex);
  }
  return frame;
}

}  // namespace torven::waxview
