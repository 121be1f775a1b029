// The browser's preview in a terminal emulator's window, for the end-to-end tests that watch its
// pixels: a small WAX file whose frame is easy to find, waxview's picture of that frame, and the
// frame's picture found in a grab and compared with it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "e2e/x_display.h"
#include "support/png_image.h"
#include "support/run_program.h"

namespace torven::testing {

/// TWO.WAX in a scratch directory: a 20 x 10 frame of colours 1 to 200 and a 5 x 5 one, with a
/// RAREDEV.PAL whose colour 0 is black and whose other colours are each of their own, never
/// black nor white.
struct TwoFrames {
  TwoFrames();
  /// waxview's opaque picture of frame 1.
  PngImage WaxviewFrame() const;
  ScratchDir dir;
  std::vector<uint8_t> palette;
};

/// The size of a text cell in `grab`, from the browser's magenta background over its 80 x 25
/// cells; 0 x 0 where it is not there.
std::pair<int, int> CellSize(const Grab& grab);

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

/// The pixels not black in `grab` within `within`.
Box PictureBox(const Grab& grab, const Box& within);

/// The pixels of `box` in `grab` unlike `expected` at the whole scale that fills the box's width,
/// each colour within `tolerance`; every pixel when the box is no whole scale of it.
int PixelsUnlike(const Grab& grab, const Box& box, const PngImage& expected, int tolerance);

}  // namespace torven::testing
