/*
 * Turns the contents of a PAC file that has been read into indexed pictures, ready for the PNG
 * encoder. The sheet hands all records to the common sheet builder, while a single frame is filled
 * in here from its block and placement.
 */
#include "pacview/pac_pictures.h"

#include <vector>

#include "common/contact_sheet.h"

namespace torven::pacview {

tools::IndexedPicture BuildContactSheet(const pac::PacContents& contents, int scale, bool opaque) {
  std::vector<tools::SheetEntry> entries;
  for (const pac::PacFrameRecord& record : contents.records)
    entries.push_back({record.slot, record.placement, record.block.width, record.block.height,
                       record.block.pixels});
  return tools::BuildContactSheet(entries, contents.palette, scale, opaque);
}

tools::IndexedPicture BuildFramePicture(const pac::PacContents& contents,
                                        const pac::PacFrameRecord& record, bool opaque) {
  const pac::PacBlock& block = record.block;
  const pac::PacPlacement& p = record.placement;
  tools::IndexedPicture picture;
  picture.width = block.width;
  picture.height = block.height;
  picture.pixels.assign(block.pixels.begin(), block.pixels.end());
  picture.palette = tools::ScalePalette(contents.palette);
  picture.transparentZero = !opaque;
  // The grab point is the square's centre counted from the block's own corner: a block starting 10
  // columns left of the centre gets x = 10, one starting right of it a negative x.
  picture.grab =
      tools::IndexedPicture::Grab{pac::kSquareCentre - p.leftCol, pac::kSquareCentre - p.topRow};
  picture.textKeyword = "placement";
  picture.text = pac::PlacementText(p);
  return picture;
}

}  // namespace torven::pacview
