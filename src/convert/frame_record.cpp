/*
 * Decodes accepted frames straight into the bytes of a PAC file held in memory. BuildPacFile
 * writes the head, has AppendFrameRecord add one record per listed frame, and closes with the
 * palette.
 */
#include "convert/frame_record.h"

#include "pac/pac_rules.h"
#include "pac/pac_writer.h"
#include "wax/frame_decoder.h"

namespace torven::convert {

void AppendFrameRecord(std::vector<uint8_t>& out, std::span<const uint8_t> wax,
                       const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                       int16_t slot) {
  // Kept as an offset because the append can move the vector's storage; the address is formed only
  // afterwards.
  const size_t pixels = pac::AppendBlankPacRecord(out, slot, cell.SIZEX, cell.SIZEY);
  // SIZEX and SIZEY are last indices, so 99 by 99 means 100 by 100 pixels.
  const int32_t width = cell.SIZEX + 1;
  const int32_t height = cell.SIZEY + 1;
  // The block's top-left pixel is the frame's origin; column 0 and pixels above row 0 stay out.
  wax::DecodeCell(wax, fme, cell, frameIndex,
                  wax::PixelRect{out.data() + pixels, width, height, width, true}, 0, 0);
}

std::vector<uint8_t> BuildPacFile(std::span<const uint8_t> wax, const wax::FMEHEADER& headers,
                                  std::span<const int32_t> frames, std::span<const uint8_t> palette,
                                  int32_t& framesBuilt,
                                  const std::function<void()>& recordFinished) {
  framesBuilt = 0;
  size_t bytes = pac::layout::kHeadBytes + pac::layout::kPaletteBytes;
  for (int32_t frameIndex : frames) {
    const wax::CELLREC& cell = headers.cell[frameIndex - 1];
    bytes += pac::RecordBytes(pac::BlockLastWord(cell.SIZEX, cell.SIZEY));
  }
  std::vector<uint8_t> out;
  out.reserve(bytes);
  pac::StartPacFile(out, static_cast<int16_t>(frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) {
    const int32_t frameIndex = frames[i];
    AppendFrameRecord(out, wax, headers.fme[frameIndex - 1], headers.cell[frameIndex - 1],
                      frameIndex, static_cast<int16_t>(i + 1));
    // Counted through the reference and before the callback, so the caller still has the number
    // when a later frame throws.
    ++framesBuilt;
    if (recordFinished) recordFinished();
  }
  pac::EndPacFile(out, palette);
  return out;
}

}  // namespace torven::convert
