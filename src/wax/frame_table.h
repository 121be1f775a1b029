// The frame table: the walk from actions through distinct sequences to the numbered list of FME
// header offsets. Frame number i is entry i; later stages know frames only by these numbers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "wax/wax_image.h"

namespace torven::wax {

inline constexpr int32_t kMaxFrameCount = 32767;

struct FrameTable {
  /// offsets[i - 1] is the FME header offset of frame number i, for i = 1 to frameCount; entries
  /// the walk did not fill are 0.
  std::vector<int32_t> offsets;
};

/// Walks the image. Throws Fault kUnusableWax, naming `waxFileName` and what is wrong, for a
/// frame count below 0 or above 32767, more distinct sequences or frame offsets than
/// frameCount + 1, or an offset whose word index falls outside 1 to 16192; a frame count out of
/// range hints that the file may be no WAX file.
FrameTable BuildFrameTable(const WaxImage& image, std::string_view waxFileName);

}  // namespace torven::wax
