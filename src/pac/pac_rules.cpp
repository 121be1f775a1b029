#include "pac/pac_rules.h"

#include "base/numbers.h"

namespace torven::pac {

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

size_t BlockBufferBytes(int32_t blockLastWord) {
  return 2 * (static_cast<size_t>(blockLastWord) + 1);
}

size_t RecordBytes(int32_t blockLastWord) {
  return layout::kRecordHeadBytes + BlockBufferBytes(blockLastWord);
}

size_t LargestPacFileBytes() {
  const int16_t side = kSquareSide;
  return layout::kHeadBytes + kFramesPerPac * RecordBytes(BlockLastWord(side, side)) +
         layout::kPaletteBytes;
}

}  // namespace torven::pac
