// The screen a conversion shows in its first picture of a frame, worked out frame by frame, and a
// terminal window's picture of the screen compared with it, for the end-to-end tests that watch
// the pixels of a conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/graphics.h"
#include "e2e/x_display.h"

namespace torven::testing {

/// Hands `seen`, frame by frame until it returns true, the screen of each frame of `wax` that a
/// conversion takes, as the first picture with a frame shows it: the frame and its caption drawn
/// on the blank screen, and its block in the square.
void ForEachFirstFrameScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                             const std::function<bool(const display::Graphics&)>& seen);

/// The 320 x 200 screen in a grab, each of its pixels a `scale` x `scale` square.
struct ShownScreen {
  int left = 0, top = 0;         // its top left: the first pixels not black in the square's part
  int split = 0;                 // screen pixels not shown as one square of one colour
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row; empty when it does not fit the grab
};
ShownScreen FindShownScreen(const Grab& grab, int scale);

/// The model's screen nearest to `shown`: a colour index `i` is right when it is within
/// `tolerance` of `colours[i]`.
struct ModelMatch {
  int wrong = 320 * 200;  // its pixels unlike `shown`
  int frame = 0;          // which of the model's screens, from 1
  int captionGlyphs = 0;  // its pixels of colour 15 where "Frame N of M" is written
};
ModelMatch NearestModelScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                              const std::vector<uint32_t>& shown,
                              const std::vector<uint32_t>& colours, int tolerance);

}  // namespace torven::testing
