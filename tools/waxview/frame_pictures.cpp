/*
 * Turns decoded frames into indexed pictures, either one frame at its own size or a contact sheet
 * of many. For a sheet, each frame first goes through MakeSheetBlock, and BuildSheet then hands
 * the blocks on in the order given. Placement works from the frame's full size, while the block
 * holds only what the square can show.
 */
#include "waxview/frame_pictures.h"

#include <algorithm>

#include "common/contact_sheet.h"
#include "pac/pac_rules.h"

namespace torven::waxview {

tools::IndexedPicture BuildFramePicture(const wax::WholeFrame& frame,
                                        std::span<const uint8_t> palette, bool opaque) {
  tools::IndexedPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.pixels = frame.pixels;
  picture.palette = tools::ScalePalette(palette);
  picture.transparentZero = !opaque;
  if (frame.width <= pac::kSquareSide && frame.height <= pac::kSquareSide) {
    const pac::PacPlacement place =
        pac::PlaceInSquare(static_cast<int16_t>(frame.width), static_cast<int16_t>(frame.height));
    // The extra 1 steps over the block's blank row and column: the frame's first pixel sits at
    // leftCol + 1, topRow + 1 in the square.
    picture.grab = tools::IndexedPicture::Grab{pac::kSquareCentre - 1 - place.leftCol,
                                               pac::kSquareCentre - 1 - place.topRow};
  }
  return picture;
}

SheetBlock MakeSheetBlock(int16_t frameNumber, const wax::WholeFrame& frame, bool shown) {
  SheetBlock entry;
  entry.frameNumber = frameNumber;
  // The number is already set, so an empty square still carries it.
  if (!shown || frame.width == 0 || frame.height == 0) return entry;
  entry.sizeX = static_cast<int16_t>(frame.width);
  entry.sizeY = static_cast<int16_t>(frame.height);
  // The square clips everything past its side, so the entry keeps no more than that.
  entry.width = std::min(frame.width + 1, pac::kSquareSide);
  entry.height = std::min(frame.height + 1, pac::kSquareSide);
  entry.block.assign(static_cast<size_t>(entry.width) * static_cast<size_t>(entry.height), 0);
  const auto blockWidth = static_cast<size_t>(entry.width);
  const auto frameWidth = static_cast<size_t>(frame.width);
  for (size_t y = 1; y < static_cast<size_t>(entry.height); ++y)
    for (size_t x = 1; x < blockWidth; ++x)
      entry.block[y * blockWidth + x] = frame.pixels[(y - 1) * frameWidth + (x - 1)];
  return entry;
}

tools::IndexedPicture BuildSheet(const std::vector<SheetBlock>& blocks,
                                 std::span<const uint8_t> palette, int scale, bool opaque) {
  std::vector<tools::SheetEntry> entries;
  for (const SheetBlock& block : blocks)
    entries.push_back({block.frameNumber, pac::PlaceInSquare(block.sizeX, block.sizeY), block.width,
                       block.height, block.block});
  return tools::BuildContactSheet(entries, palette, scale, opaque);
}

}  // namespace torven::waxview
