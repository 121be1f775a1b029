/*
 * Redraws, without a terminal, the screens a conversion should show and finds the one closest to a
 * real window. FindShownScreen cuts the 320 x 200 screen out of a grab and reduces it to one
 * colour per screen pixel. NearestModelScreen takes such pixels and compares them with each screen
 * that ForEachFirstFrameScreen draws, stopping that walk at an exact match.
 */
#include "e2e/frame_model.h"

#include <algorithm>

#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "pac/pac_rules.h"
#include "wax/wax_reading.h"

namespace torven::testing {

void ForEachFirstFrameScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                             const std::function<bool(const display::Graphics&)>& seen) {
  const wax::WaxContents contents = wax::ReadWax(wax, "MODEL.WAX");
  const wax::FMEHEADER& headers = contents.headers;
  std::vector<int32_t> accepted;
  // A negative count is raised to 0 before the cast, which would turn it into a huge number, and
  // the header sizes keep the indexing in bounds.
  const auto frames = std::min<size_t>(static_cast<size_t>(std::max(contents.frameCount, 0)),
                                       std::min(headers.fme.size(), headers.cell.size()));
  for (int32_t frame = 1; static_cast<size_t>(frame) <= frames; ++frame) {
    if (convert::AcceptFrame(headers.fme[static_cast<size_t>(frame - 1)],
                             headers.cell[static_cast<size_t>(frame - 1)]))
      accepted.push_back(frame);
  }
  for (size_t at = 0; at < accepted.size(); ++at) {
    const int32_t frame = accepted[at];
    const wax::FMEREC& fme = headers.fme[static_cast<size_t>(frame - 1)];
    const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frame - 1)];
    // Accepted frames go in groups of 32. With 50 accepted, at = 40 gives first = 32, so the frame
    // is number 9 of 18 in its group.
    const size_t first = at / 32 * 32;
    display::Graphics graphics;
    graphics.EnterGraphicsMode();
    graphics.SetPalette(palette, 0, 255);
    const convert::FrameOrigin origin =
        convert::DrawFrame(graphics, wax, fme, cell, frame, static_cast<int16_t>(at - first + 1),
                           static_cast<int32_t>(std::min<size_t>(32, accepted.size() - first)));
    std::vector<uint8_t> block(pac::BlockBufferBytes(pac::BlockLastWord(cell.SIZEX, cell.SIZEY)),
                               0);
    // The block is copied from the frame just drawn, so DrawFrame has to come first.
    graphics.GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                      origin.originY + cell.SIZEY, block);
    const pac::PacPlacement placement = pac::PlaceInSquare(cell.SIZEX, cell.SIZEY);
    graphics.FillRectangle(15, 0, 0, 98, 98);
    graphics.PutBlock(placement.leftCol, placement.topRow, block);
    graphics.DrawRectangle(2, placement.leftCol, placement.topRow, placement.rightCol + 1,
                           placement.bottomRow + 1);
    if (seen(graphics)) return;
  }
}

ShownScreen FindShownScreen(const Grab& grab, int scale) {
  // Left and top start at the grab's far edges. If the searched part is all black they stay there,
  // the fit test below fails and `pixels` stays empty.
  ShownScreen screen{grab.width, grab.height, 0, {}};
  for (int y = 0; y < 99 * scale && y < grab.height; ++y) {
    for (int x = 0; x < 99 * scale && x < grab.width; ++x) {
      if (grab.At(x, y) != 0) {
        screen.left = std::min(screen.left, x);
        screen.top = std::min(screen.top, y);
      }
    }
  }
  if (scale < 1 || screen.left + 320 * scale > grab.width || screen.top + 200 * scale > grab.height)
    return screen;
  screen.pixels.resize(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int left = screen.left + x * scale, top = screen.top + y * scale;
      const uint32_t pixel = grab.At(left, top);
      screen.pixels[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] = pixel;
      for (int dy = 0; dy < scale; ++dy) {
        // Counts grab pixels, not screen pixels: at scale 3 one broken square can add up to 8.
        for (int dx = 0; dx < scale; ++dx) screen.split += grab.At(left + dx, top + dy) != pixel;
      }
    }
  }
  return screen;
}

ModelMatch NearestModelScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                              const std::vector<uint32_t>& shown,
                              const std::vector<uint32_t>& colours, int tolerance) {
  ModelMatch nearest;
  if (shown.size() != 320 * 200) return nearest;
  int frame = 0;
  ForEachFirstFrameScreen(wax, palette, [&](const display::Graphics& model) {
    ++frame;
    const std::span<const uint8_t> screen = model.Pixels();
    int wrong = 0;
    // Stops counting once this screen can no longer beat the best so far, so on a tie the earlier
    // screen stays.
    for (size_t i = 0; i < screen.size() && wrong < nearest.wrong; ++i)
      wrong += !Near(shown[i], colours[screen[i]], tolerance);
    if (wrong < nearest.wrong) {
      // `frame` counts the accepted frames, so it differs from the frame's number in the WAX file
      // once a frame before it was rejected.
      nearest = {wrong, frame, 0};
      // "Frame N of M" at (100, 185).
      for (int y = 185; y < 199; ++y) {
        for (int x = 100; x < 320; ++x)
          nearest.captionGlyphs +=
              screen[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] == 15;
      }
    }
    return wrong == 0;
  });
  return nearest;
}

}  // namespace torven::testing
