#include "convert/frame_record.h"

#include "base/fault.h"
#include "base/numbers.h"
#include "convert/frame_decoder.h"
#include "convert/pac_file.h"

namespace torven::convert {

void AppendFrameRecord(std::vector<uint8_t>& out, std::span<const uint8_t> wax,
                       const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                       int16_t slot) {
  const int32_t blockLastWord = BlockLastWord(cell.SIZEX, cell.SIZEY);
  const PacPlacement placement = PlaceInSquare(cell.SIZEX, cell.SIZEY);
  AppendPacRecordHead(out, slot, placement, blockLastWord);

  const int32_t width = cell.SIZEX + 1;
  const int32_t height = cell.SIZEY + 1;
  const size_t blockBytes = 2 * (static_cast<size_t>(blockLastWord) + 1);
  // The graphics screen refuses a block that does not fit its buffer; for sizes 0 to 99 it
  // always fits.
  if (cell.SIZEX < 0 || cell.SIZEY < 0 ||
      blockBytes < 4 + static_cast<size_t>(width) * static_cast<size_t>(height)) {
    throw Fault(FaultKind::kRunTime, kIllegalFunctionCall, "copying a pixel block");
  }
  const size_t start = out.size();
  out.resize(start + blockBytes, 0);
  uint8_t* block = out.data() + start;
  block[0] = static_cast<uint8_t>(cell.SIZEX & 0xFF);
  block[1] = static_cast<uint8_t>(cell.SIZEX >> 8);
  block[2] = static_cast<uint8_t>(cell.SIZEY & 0xFF);
  block[3] = static_cast<uint8_t>(cell.SIZEY >> 8);
  // The block's top-left pixel is the frame's origin; column 0 and pixels above row 0 stay out.
  DecodeCell(wax, fme, cell, frameIndex, PixelRect{block + 4, width, height, width, true}, 0, 0);
}

std::vector<uint8_t> BuildPacFile(std::span<const uint8_t> wax, const wax::FMEHEADER& headers,
                                  std::span<const int32_t> frames, std::span<const uint8_t> palette,
                                  int32_t& framesBuilt,
                                  const std::function<void()>& recordFinished) {
  framesBuilt = 0;
  size_t bytes = kPacHeadBytes + kPaletteBytes;
  for (int32_t frameIndex : frames) {
    const wax::CELLREC& cell = headers.cell[frameIndex - 1];
    bytes += 16 + 2 * static_cast<size_t>(BlockLastWord(cell.SIZEX, cell.SIZEY));
  }
  std::vector<uint8_t> out;
  out.reserve(bytes);
  StartPacFile(out, static_cast<int16_t>(frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) {
    const int32_t frameIndex = frames[i];
    AppendFrameRecord(out, wax, headers.fme[frameIndex - 1], headers.cell[frameIndex - 1],
                      frameIndex, static_cast<int16_t>(i + 1));
    ++framesBuilt;
    if (recordFinished) recordFinished();
  }
  EndPacFile(out, palette);
  return out;
}

}  // namespace torven::convert
