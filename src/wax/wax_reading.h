// The one way into a WAX file: ReadWax, which gives the browser and the conversion the frame count
// and FMEHEADER from the file's bytes in memory. Used by the driver, tests and tools.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "wax/frame_headers.h"

namespace torven::wax {

/// No read of the program reaches further into a WAX file: a 32-bit cell offset, the cell header,
/// a column table of 32767 entries and 32767 bytes of data.
inline constexpr int64_t kReachableBytes = (int64_t{1} << 31) + 24 + 4 * 32767 + 32767;

/// What the browser and the conversion work on.
struct WaxContents {
  int32_t frameCount = 0;
  FMEHEADER headers;
};

/// Loads the image from the file's first 32000 bytes, walks it and reads every frame's header
/// fields. Throws Fault kUnusableWax (naming `waxFileName`) as BuildFrameTable does.
WaxContents ReadWax(std::span<const uint8_t> waxBytes, std::string_view waxFileName);

}  // namespace torven::wax
