#include "wax/wax_reading.h"

#include <algorithm>

#include "wax/frame_table.h"
#include "wax/wax_image.h"

namespace torven::wax {

void ReadAt(std::span<const uint8_t> file, int64_t position, std::span<uint8_t> out) {
  const auto size = static_cast<int64_t>(file.size());
  const auto wanted = static_cast<int64_t>(out.size());
  // The file's bytes land in out[first - position, last - position).
  const int64_t first = std::clamp<int64_t>(position, 0, size);
  const int64_t last =
      std::clamp<int64_t>(position > size - wanted ? size : position + wanted, 0, size);
  if (first >= last) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const auto lead = static_cast<size_t>(first - position);
  const auto count = static_cast<size_t>(last - first);
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(lead), 0);
  std::copy_n(file.begin() + first, count, out.begin() + static_cast<ptrdiff_t>(lead));
  std::fill(out.begin() + static_cast<ptrdiff_t>(lead + count), out.end(), 0);
}

WaxContents ReadWax(std::span<const uint8_t> waxBytes, std::string_view waxFileName) {
  const WaxImage image =
      LoadWaxImage(waxBytes.first(std::min<size_t>(waxBytes.size(), kLoadBytes)));
  const FrameTable frameTable = BuildFrameTable(image, waxFileName);
  return {image.frameCount, ReadFrameHeaders(waxBytes, frameTable, image.frameCount)};
}

}  // namespace torven::wax
