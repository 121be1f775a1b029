// The browser's preview in xterm as a VT340 on a private virtual X display: the first frame in
// sixel pixels beside the 80 x 25 screen, the same as waxview's picture of it at its scale.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/terminal_window.h"
#include "e2e/x_display.h"
#include "support/png_image.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
};

// The pixels not black right of `fromX` and below `fromY`.
Box Picture(const Grab& grab, int fromX, int fromY) {
  Box box{grab.width, grab.height, -1, -1};
  for (int y = fromY; y < grab.height; ++y) {
    for (int x = fromX; x < grab.width; ++x) {
      if (grab.At(x, y) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(PreviewInXterm, AVt340ShowsTheFirstFrameInPixelsAsWaxviewDoes) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd");
  // A 20 x 10 frame of colours 1 to 200, then one more frame.
  waxgen::Picture frame{20, 10, {}};
  for (int i = 0; i < 200; ++i) frame.pixels.push_back(static_cast<uint8_t>(i + 1));
  waxgen::Picture other{5, 5, std::vector<uint8_t>(25, 7)};
  ScratchDir dir;
  // Colour 0 black, every other colour of its own and never black.
  std::vector<uint8_t> palette(768, 0);
  for (int k = 1; k < 256; ++k) {
    palette[3 * k] = static_cast<uint8_t>(1 + k % 63);
    palette[3 * k + 1] = static_cast<uint8_t>(k * 5 % 64);
    palette[3 * k + 2] = static_cast<uint8_t>(k * 11 % 64);
  }
  dir.Write("TWO.WAX", waxgen::BuildWax(
                           waxgen::SimpleWax({waxgen::Frame(frame, waxgen::CellCoding::kCoded),
                                              waxgen::Frame(other, waxgen::CellCoding::kPlain)})));
  dir.Write("RAREDEV.PAL", palette);
  for (int i = 1; i <= 200; ++i) ASSERT_NE(SixelColour(&palette[3 * i]), 0u) << i;

  // waxview's picture of the frame, opaque, in the same palette.
  int status = -1;
  RunCommand({"sh", "-c",
              "cd '" + dir.path().string() + "' && '" +
                  (ProgramPath("torven").parent_path() / "waxview").string() +
                  "' --frames frames --opaque TWO.WAX >/dev/null"},
             &status);
  ASSERT_EQ(status, 0);
  const PngImage expected = ReadPng(dir, "frames/TWO-00001.png");
  ASSERT_EQ(expected.width, 20u);
  ASSERT_EQ(expected.height, 10u);

  constexpr int kColumns = 160, kRows = 50;
  const pid_t xterm =
      StartX(XtermCommand(kColumns, kRows, XtermKind::kVt340,
                          TorvenCommand(dir.path(), "xterm-256color", "", {"two.wax"})),
             display.Name());

  // The window's cell size from its pixels, and the picture below the preview's three lines,
  // all drawn once two grabs agree.
  Grab grab;
  Box box;
  int cellWidth = 0, cellHeight = 0;
  const bool settled = WaitForWindow(
      display.Name(),
      [&](const Grab& g) {
        // The browser's magenta background fills its 80 x 25 cells.
        int right = -1, bottom = -1;
        for (int y = 0; y < g.height; ++y)
          for (int x = 0; x < g.width; ++x)
            if (g.At(x, y) == 0xcd00cd) right = std::max(right, x), bottom = std::max(bottom, y);
        if (right < 0) return false;
        cellWidth = (right + 1) / 80;
        cellHeight = (bottom + 1) / 25;
        if (cellWidth <= 0 || cellHeight <= 0) return false;
        box = Picture(g, 81 * cellWidth, 3 * cellHeight);
        return box.right >= box.left;
      },
      grab);
  const bool xtermRuns = waitpid(xterm, nullptr, WNOHANG) == 0;
  ASSERT_GE(box.right, box.left) << "no picture beside the browser; xterm "
                                 << (xtermRuns ? "still runs" : "has ended");
  ASSERT_TRUE(settled) << "xterm's window did not settle";

  // A whole scale of the frame, every pixel a square of it in waxview's colour.
  const int width = box.right - box.left + 1, height = box.bottom - box.top + 1;
  const int scale = width / 20;
  EXPECT_GE(scale, 2);
  EXPECT_EQ(width, 20 * scale);
  EXPECT_EQ(height, 10 * scale);
  EXPECT_EQ(box.left, 81 * cellWidth) << "the picture starts in column 82";
  int wrong = 0;
  for (int y = 0; y < height && scale > 0; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t index =
          expected.At(static_cast<uint32_t>(x / scale), static_cast<uint32_t>(y / scale));
      // waxview's own colour; sixel colour registers in percent round it by at most 3.
      const png_color& colour = expected.palette.at(index);
      const uint32_t rgb = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
      wrong += !Near(grab.At(box.left + x, box.top + y), rgb, 3);
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels unlike waxview's picture at scale " << scale;
  PressKey(display.Name(), "Escape");
  if (xtermRuns) StopX(xterm);
}

}  // namespace
}  // namespace torven::testing
