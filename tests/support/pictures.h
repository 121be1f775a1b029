// The pictures the tests build their WAX files from: colours that tell frames (by seed) and
// pixels apart, and 0 on every fifth pixel, which a coded cell skips.
#pragma once

#include "waxgen/wax_builder.h"

namespace torven::testing {

/// A `width` x `height` picture; another `seed` gives other colours.
inline waxgen::Picture PatternPicture(int width, int height, int seed = 0) {
  waxgen::Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int value = (x * 7 + y * 13 + seed * 31) % 250 + 1;
      picture.pixels.push_back(static_cast<uint8_t>((x + 2 * y + seed) % 5 == 0 ? 0 : value));
    }
  }
  return picture;
}

}  // namespace torven::testing
