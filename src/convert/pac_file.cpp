#include "convert/pac_file.h"

#include <algorithm>

#include "base/numbers.h"

namespace torven::convert {

namespace {

// First and last index of `size` pixels centred in the square. The centre is rounded as a whole,
// so an odd size leans towards the even neighbour: 1 gives 48, 3 gives 48.
void PlaceAxis(int16_t size, int16_t& first, int16_t& last) {
  if (size > kSquareLast) {
    first = 0;
    last = kSquareLast;
    return;
  }
  first = Wrap16(RoundHalfEven(kSquareCentre - size / 2.0));
  last = Wrap16(first + size - 1);
}

}  // namespace

int32_t BlockLastWord(int16_t sizeX, int16_t sizeY) {
  // The pixel count wraps at 16 bits, on purpose: records keep the size files rely on.
  const int16_t pixels = Wrap16((sizeX + 1) * (sizeY + 1));
  return Wrap16(RoundHalfEven(pixels / 2.0 + 3.0));
}

PacPlacement PlaceInSquare(int16_t sizeX, int16_t sizeY) {
  PacPlacement placement;
  PlaceAxis(sizeY, placement.topRow, placement.bottomRow);
  PlaceAxis(sizeX, placement.leftCol, placement.rightCol);
  return placement;
}

std::string PacFileName(int number) {
  return std::to_string(number) + ".PAC";
}

void StartPacFile(std::vector<uint8_t>& out, int16_t recordCount) {
  out.insert(out.end(), kPacIdText.begin(), kPacIdText.end());
  out.push_back(0);  // byte 16 is never given a value of its own
  AppendS16(out, recordCount);
}

void AppendPacRecordHead(std::vector<uint8_t>& out, int16_t slot, const PacPlacement& placement,
                         int32_t blockLastWord) {
  AppendS16(out, slot);
  AppendS16(out, placement.topRow);
  AppendS16(out, placement.bottomRow);
  AppendS16(out, placement.leftCol);
  AppendS16(out, placement.rightCol);
  AppendS32(out, blockLastWord);
}

void AppendPacRecord(std::vector<uint8_t>& out, int16_t slot, const PacPlacement& placement,
                     int32_t blockLastWord, std::span<const uint8_t> blockBuffer) {
  AppendPacRecordHead(out, slot, placement, blockLastWord);
  out.insert(out.end(), blockBuffer.begin(), blockBuffer.end());
}

void EndPacFile(std::vector<uint8_t>& out, std::span<const uint8_t> palette) {
  // Always the full 768 bytes, whatever the caller holds.
  auto kept = palette.first(std::min<size_t>(palette.size(), kPaletteBytes));
  out.insert(out.end(), kept.begin(), kept.end());
  out.resize(out.size() + (kPaletteBytes - kept.size()), 0);
}

}  // namespace torven::convert
