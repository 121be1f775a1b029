#include "convert/draw_frame.h"

#include <string>

#include "base/numbers.h"
#include "display/console.h"
#include "display/pc_colours.h"
#include "wax/frame_decoder.h"

namespace torven::convert {

namespace {

// Centre of `size` pixels on a screen of `screen` pixels. The difference is taken in 16 bits.
int32_t CentreOrigin(int screen, int16_t size) {
  const int16_t room = Wrap16(screen - size);
  return static_cast<int32_t>(RoundHalfEven(room / 2.0));
}

}  // namespace

FrameOrigin DrawFrame(display::Graphics& graphics, std::span<const uint8_t> wax,
                      const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                      int16_t slot, int32_t fileFrameCount) {
  using display::Graphics;
  const FrameOrigin origin{CentreOrigin(Graphics::kWidth, cell.SIZEX),
                           CentreOrigin(Graphics::kHeight, cell.SIZEY)};
  // The decoder clips to the screen, and a fault leaves on it the points drawn before.
  const wax::PixelRect screen{graphics.DrawingSurface().data(), Graphics::kWidth, Graphics::kHeight,
                              Graphics::kWidth};
  wax::DecodeCell(wax, fme, cell, frameIndex, screen, origin.originX, origin.originY);
  const std::string caption =
      "Frame" + display::NumberText(slot) + " of" + display::NumberText(fileFrameCount) + "  ";
  graphics.DrawText(display::colour::kWhite, display::colour::kBlack, caption, 100, 185);
  return origin;
}

}  // namespace torven::convert
