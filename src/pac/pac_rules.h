// How a record's fields follow from its frame's size: W, the placement in the square, and what a
// record takes. The writer, the conversion's screen, the reader's checks and waxview's pictures all
// ask these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pac/pac_format.h"

namespace torven::pac {

/// W, the block buffer's last word index: ((SIZEX + 1) * (SIZEY + 1)) / 2 + 3, rounded half to
/// even, the product taken in 16 bits.
int32_t BlockLastWord(int16_t sizeX, int16_t sizeY);

/// The placement of a SIZEX x SIZEY frame in the square.
PacPlacement PlaceInSquare(int16_t sizeX, int16_t sizeY);

/// The bytes of the block buffer of a W of `blockLastWord` (0 or more): 2 * (W + 1).
size_t BlockBufferBytes(int32_t blockLastWord);

/// The bytes of a record whose W is `blockLastWord` (0 or more): its head and its block buffer.
size_t RecordBytes(int32_t blockLastWord);

/// The largest file the writer makes: the head, 32 records of 99 x 99 pixels, the palette.
size_t LargestPacFileBytes();

}  // namespace torven::pac
