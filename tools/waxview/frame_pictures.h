// The pictures waxview makes of decoded frames, indexed in the palette file's colours: one frame
// pixel for pixel, and the contact sheet of the frames as torven's blocks of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/indexed_png.h"
#include "wax/whole_frame.h"

namespace torven::waxview {

/// The frame's picture. A frame that fits DRAVIK's square (1 to 99 a side) carries in grAb the
/// square's centre relative to its top-left pixel, which lies one row and column inside the block
/// the conversion cuts; so the hot spot falls on the pixel it marks in pacview's frame pictures.
tools::IndexedPicture BuildFramePicture(const wax::WholeFrame& frame,
                                        std::span<const uint8_t> palette, bool opaque);

/// The part of a frame the contact sheet shows, as torven's block of it: a row and a column of 0
/// above and left of the frame, at most the square's 99 x 99 pixels.
struct SheetBlock {
  int16_t frameNumber = 0;
  int16_t sizeX = 0;  // for the placement
  int16_t sizeY = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> block;  // width * height, rows top to bottom
};

/// The block of a decoded frame; `shown` false gives an empty square (a frame not decoded).
SheetBlock MakeSheetBlock(int16_t frameNumber, const wax::WholeFrame& frame, bool shown);

/// The contact sheet: every block in its square as the conversion places it, with its frame
/// number.
tools::IndexedPicture BuildSheet(const std::vector<SheetBlock>& blocks,
                                 std::span<const uint8_t> palette, int scale, bool opaque);

}  // namespace torven::waxview
