/*
 * Builds a PAC file by appending to one byte vector: start, records, end, in that order. Nothing
 * ties the record count given at the start to the records appended, so the caller must keep them
 * equal. AppendPacRecord stores the W and placement it is handed, even ones that break the rules,
 * while AppendBlankPacRecord derives both from the size.
 */
#include "pac/pac_writer.h"

#include <algorithm>

#include "base/fault.h"
#include "pac/pac_rules.h"

namespace torven::pac {

namespace {

// Appends `bytes` zero bytes and returns where they start.
size_t Grow(std::vector<uint8_t>& out, size_t bytes) {
  // An index, not a pointer, because resize may move the storage.
  const size_t start = out.size();
  out.resize(start + bytes, 0);
  return start;
}

}  // namespace

void StartPacFile(std::vector<uint8_t>& out, int16_t recordCount) {
  const size_t start = Grow(out, layout::kHeadBytes);
  std::copy(kPacIdText.begin(), kPacIdText.end(), out.begin() + static_cast<ptrdiff_t>(start));
  PutField(&out[start], layout::kRecordCount, recordCount);
}

void AppendPacRecordHead(std::vector<uint8_t>& out, const PacRecordHead& head) {
  const size_t start = Grow(out, layout::kRecordHeadBytes);
  StoreRecordHead(&out[start], head);
}

void AppendPacRecord(std::vector<uint8_t>& out, const PacRecordHead& head, int16_t sizeX,
                     int16_t sizeY, std::span<const uint8_t> pixels) {
  AppendPacRecordHead(out, head);
  if (head.blockLastWord < 0) return;
  std::vector<uint8_t> image(layout::kBlockPixelsAt);
  PutField(image.data(), layout::kBlockSizeX, sizeX);
  PutField(image.data(), layout::kBlockSizeY, sizeY);
  image.insert(image.end(), pixels.begin(), pixels.end());
  // Cuts as well as pads: with W = 11 the image becomes exactly 24 bytes, whatever number of
  // pixels was passed.
  image.resize(BlockBufferBytes(head.blockLastWord), 0);
  out.insert(out.end(), image.begin(), image.end());
}

size_t AppendBlankPacRecord(std::vector<uint8_t>& out, int16_t slot, int16_t sizeX, int16_t sizeY) {
  const PacRecordHead head{slot, PlaceInSquare(sizeX, sizeY), BlockLastWord(sizeX, sizeY)};
  AppendPacRecordHead(out, head);
  // The graphics screen refuses a block that does not fit its buffer; for sizes 0 to 99 it always
  // fits.
  const size_t pixels = static_cast<size_t>(sizeX + 1) * static_cast<size_t>(sizeY + 1);
  // The sign tests come first, since negative values would make the unsigned sizes meaningless.
  // Sizes of 255 x 255 give 65536 pixels, which wrap to 0, so W is 3 and the 8-byte buffer is
  // refused.
  if (sizeX < 0 || sizeY < 0 || head.blockLastWord < 0 ||
      BlockBufferBytes(head.blockLastWord) < layout::kBlockPixelsAt + pixels) {
    throw Fault(FaultKind::kRunTime, kIllegalFunctionCall, "copying a pixel block");
  }
  const size_t start = Grow(out, BlockBufferBytes(head.blockLastWord));
  PutField(&out[start], layout::kBlockSizeX, sizeX);
  PutField(&out[start], layout::kBlockSizeY, sizeY);
  return start + layout::kBlockPixelsAt;
}

void EndPacFile(std::vector<uint8_t>& out, std::span<const uint8_t> palette) {
  // span::first requires a count within the span, hence the minimum.
  auto kept = palette.first(std::min(palette.size(), layout::kPaletteBytes));
  const size_t start = Grow(out, layout::kPaletteBytes);
  std::copy(kept.begin(), kept.end(), out.begin() + static_cast<ptrdiff_t>(start));
}

}  // namespace torven::pac
