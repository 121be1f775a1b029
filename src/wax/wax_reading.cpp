/*
 * Builds the frame table from the image's first 32000 bytes, then reads headers from all the
 * bytes, since frame and cell headers may lie beyond the image.
 */
#include "wax/wax_reading.h"

#include <algorithm>

#include "wax/frame_table.h"
#include "wax/wax_image.h"

namespace torven::wax {

WaxContents ReadWax(std::span<const uint8_t> waxBytes, std::string_view waxFileName) {
  const WaxImage image =
      LoadWaxImage(waxBytes.first(std::min<size_t>(waxBytes.size(), kLoadBytes)));
  const FrameTable frameTable = BuildFrameTable(image, waxFileName);
  return {image.frameCount, ReadFrameHeaders(waxBytes, frameTable, image.frameCount)};
}

}  // namespace torven::wax
