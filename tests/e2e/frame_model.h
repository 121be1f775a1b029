// The screen a conversion shows in its first picture of a frame, worked out frame by frame, for
// end-to-end tests that compare a terminal's window with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/graphics.h"

namespace torven::testing {

/// Hands `seen`, frame by frame until it returns true, the screen of each frame of `wax` that a
/// conversion takes, as the first picture with a frame shows it: the frame and its caption drawn
/// on the blank screen, and its block in the square.
void ForEachFirstFrameScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                             const std::function<bool(const display::Graphics&)>& seen);

}  // namespace torven::testing
