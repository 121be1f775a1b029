#include "wax/wax_image.h"

#include <algorithm>

#include "base/numbers.h"
#include "wax/wax_layout.h"

namespace torven::wax {

WaxImage LoadWaxImage(std::span<const uint8_t> loadBuffer) {
  // Copy into a full-size buffer first so a short file simply reads as zeros past its end.
  std::vector<uint8_t> bytes(kLoadBytes, 0);
  std::copy_n(loadBuffer.begin(), std::min(loadBuffer.size(), bytes.size()), bytes.begin());

  WaxImage image;
  image.words.assign(kImageWords, 0);
  for (int p = 0; p < kLoadBytes; p += 4) image.words[p / 4] = LoadS32(bytes.data() + p);
  image.frameCount = LoadS32(bytes.data() + layout::kFrameCountAt);
  return image;
}

}  // namespace torven::wax
