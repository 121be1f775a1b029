// The browser's preview in xterm as a VT340 on a private virtual X display: the first frame in
// sixel pixels beside the 80 x 25 screen, the same as waxview's picture of it at its scale.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/preview_window.h"
#include "e2e/terminal_window.h"
#include "e2e/x_display.h"
#include "support/png_image.h"
#include "support/run_program.h"

namespace torven::testing {
namespace {

TEST(PreviewInXterm, AVt340ShowsTheFirstFrameInPixelsAsWaxviewDoes) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd");
  TwoFrames two;
  const ScratchDir& dir = two.dir;
  const std::vector<uint8_t>& palette = two.palette;
  for (int i = 1; i <= 200; ++i) ASSERT_NE(SixelColour(&palette[3 * i]), 0u) << i;

  const PngImage expected = two.WaxviewFrame();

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
        std::tie(cellWidth, cellHeight) = CellSize(g);
        if (cellWidth <= 0 || cellHeight <= 0) return false;
        box = PictureBox(g, {81 * cellWidth, 3 * cellHeight, g.width, g.height});
        return box.right >= box.left;
      },
      grab);
  const bool xtermRuns = waitpid(xterm, nullptr, WNOHANG) == 0;
  ASSERT_GE(box.right, box.left) << "no picture beside the browser; xterm "
                                 << (xtermRuns ? "still runs" : "has ended");
  ASSERT_TRUE(settled) << "xterm's window did not settle";

  // A whole scale of the frame, every pixel a square of it in waxview's colour (sixel colour
  // registers in percent round it by at most 3).
  EXPECT_GE(box.Width(), 40);
  EXPECT_EQ(box.left, 81 * cellWidth) << "the picture starts in column 82";
  EXPECT_EQ(PixelsUnlike(grab, box, expected, 3), 0)
      << "pixels unlike waxview's picture in a box of " << box.Width() << " x " << box.Height();
  PressKey(display.Name(), "Escape");
  if (xtermRuns) StopX(xterm);
}

TEST(PreviewInXterm, ThePreviewsRoomIsBlackOnAWhiteTerminal) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd");
  TwoFrames two;
  struct Case {
    XtermKind kind;
    int columns, rows;  // cells beside the browser, or sixel pixels
  };
  for (const Case& c : {Case{XtermKind::kPlain, 120, 40}, Case{XtermKind::kVt340, 160, 50}}) {
    SCOPED_TRACE(c.kind == XtermKind::kPlain ? "xterm" : "xterm as a VT340");
    const pid_t xterm = StartX(
        XtermCommand(c.columns, c.rows, c.kind,
                     TorvenCommand(two.dir.path(), "xterm-256color", "", {"two.wax"}), "white"),
        display.Name());
    // The room: columns 81 (the blank one apart) to the last, rows 1 to the last but one; drawn
    // once its picture's colours are there.
    int cellWidth = 0, cellHeight = 0;
    size_t white = 0, pictured = 0;
    Grab grab;
    const bool settled = WaitForWindow(
        display.Name(),
        [&](const Grab& g) {
          std::tie(cellWidth, cellHeight) = CellSize(g);
          if (cellWidth <= 0 || cellHeight <= 0) return false;
          white = pictured = 0;
          for (int y = 0; y < (c.rows - 1) * cellHeight && y < g.height; ++y) {
            for (int x = 80 * cellWidth; x < c.columns * cellWidth && x < g.width; ++x) {
              const uint32_t pixel = g.At(x, y);
              white += pixel == 0xffffff;
              pictured += pixel != 0 && pixel != 0xffffff && !Near(pixel, 0xe5e5e5, 40);
            }
          }
          return pictured > 0;
        },
        grab);
    EXPECT_TRUE(settled) << "no preview drawn and settled";
    EXPECT_GT(pictured, 0u) << "no picture in the preview";
    EXPECT_EQ(white, 0u) << "pixels of the terminal's white in the preview's room";
    PressKey(display.Name(), "Escape");
    StopX(xterm);
  }
}

}  // namespace
}  // namespace torven::testing
