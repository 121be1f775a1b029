// torven in kitty on a private virtual X display: the graphics screen shown through the kitty
// graphics protocol, every pixel a whole square in the palette's colours, the caption exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/frame_model.h"
#include "e2e/preview_window.h"
#include "e2e/terminal_window.h"
#include "e2e/x_display.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

// kitty's command line, up to the program it runs: black, no padding, the text area at the
// window's top left.
std::vector<std::string> KittyCommand() {
  // Mesa's software renderer: the virtual display has no graphics card.
  return {"env",
          "LIBGL_ALWAYS_SOFTWARE=1",
          "kitty",
          "--config",
          "NONE",
          "-o",
          "background=black",
          "-o",
          "foreground=grey",
          "-o",
          "window_padding_width=0",
          "-o",
          "placement_strategy=top-left",
          "-o",
          "remember_window_size=no",
          "-o",
          "initial_window_width=1100",
          "-o",
          "initial_window_height=760",
          "-o",
          "cursor_blink_interval=0",
          "-o",
          "enable_audio_bell=no"};
}

struct KittyPicture {
  size_t start = std::string::npos;  // of its first command
  size_t end = std::string::npos;    // just after its last command
  std::string payload;               // base64, all pieces
};

// The `count`th kitty picture from `from` on: the commands from one that begins a picture (a=T)
// to the one that says no more pieces follow (m=0). `end` is npos while it is not whole.
KittyPicture FindPicture(const std::string& output, size_t from, int count) {
  KittyPicture picture;
  int found = 0;
  for (size_t at = output.find("\x1b_G", from); at != std::string::npos;
       at = output.find("\x1b_G", at)) {
    const size_t end = output.find("\x1b\\", at);
    if (end == std::string::npos) break;
    const std::string command = output.substr(at + 3, end - at - 3);
    const size_t semicolon = command.find(';');
    const std::string keys = command.substr(0, semicolon);
    at = end + 2;
    if (keys.find("a=T") != std::string::npos) {
      picture = {at - command.size() - 5, std::string::npos, {}};
    }
    if (picture.start == std::string::npos || semicolon == std::string::npos) continue;
    picture.payload += command.substr(semicolon + 1);
    if (keys.find("m=0") != std::string::npos && ++found == count) {
      picture.end = at;
      return picture;
    }
  }
  return KittyPicture{};
}

uint32_t FromBase64Word(const std::string& text, size_t at) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i)
    word = word << 6 | static_cast<uint32_t>(kDigits.find(text[at + i]) & 63);
  return word;
}

// The width of the PNG picture whose file starts the base64 `payload` (its IHDR's first field).
uint32_t PngWidth(const std::string& payload) {
  // Bytes 16 to 19 of the file; base64 groups 5 and 6 hold bytes 15 to 20.
  if (payload.size() < 28) return 0;
  const uint32_t a = FromBase64Word(payload, 20), b = FromBase64Word(payload, 24);
  return (a & 0xFFFF) << 16 | (b >> 8);
}

// The 8-bit colour kitty shows for a 6-bit palette colour.
uint32_t ShownColour(const uint8_t* rgb) {
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c)
    colour = colour << 8 | static_cast<uint32_t>(((rgb[c] & 63) * 255 + 31) / 63);
  return colour;
}

TEST(TorvenInKitty, ShowsAFramePixelForPixel) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "kitty xwd");
  ScratchDir dir;
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::GeneratedWax(3000, 99, 7));
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  dir.Write("BIG.WAX", wax);
  dir.Write("RAREDEV.PAL", palette);
  TerminalRelay relay(dir, display.Name(), KittyCommand());
  if (!relay.Started())
    GTEST_SKIP() << "kitty cannot start on the virtual display here: "
                 << (relay.EndedEarly().empty() ? "no window in 30 s"
                                                : "it ended " + relay.EndedEarly());
  // The kind named, so that an answer slowed past torven's wait on a busy machine does not turn
  // the pictures into cells; the size in pixels comes with the terminal all the same.
  relay.Start(TorvenCommand(dir.path(), "xterm-kitty", "kitty", {"big.wax"}));
  // The browser and its preview drawn: torven has asked kitty about itself and has its answers,
  // and the preview's picture cannot come among the conversion's.
  ASSERT_TRUE(relay.StepUntil(
      [&] {
        return relay.output.find("ESC = Quit") != std::string::npos &&
               PreviewDrawn(relay.output, 1);
      },
      30))
      << "no browser with its preview; torven wrote " << relay.output.size() << " bytes";

  // F1; forwarding stops after the first picture with a frame: the second after the switch.
  const size_t switched = relay.output.size();
  relay.holdAfter = [switched](const std::string& output) {
    return FindPicture(output, switched, 2).end;
  };
  relay.Type("\x1bOP");
  ASSERT_TRUE(relay.StepUntil(
      [&] { return FindPicture(relay.output, switched, 2).end != std::string::npos; }, 30))
      << "no second kitty picture after F1; torven wrote " << relay.output.size() - switched
      << " bytes after it";
  const KittyPicture picture = FindPicture(relay.output, switched, 2);
  ASSERT_TRUE(relay.Settle(30)) << "kitty does not answer after the picture";

  // Painted once two grabs in a row agree and white is there: the caption's glyphs at least.
  const uint32_t white = ShownColour(&palette[15 * 3]);
  const int scale = static_cast<int>(PngWidth(picture.payload)) / 320;
  ASSERT_GE(scale, 1) << "the picture is no PNG file of the screen at a whole scale";
  const auto painted = static_cast<size_t>(100 * scale * scale);
  Grab grab;
  const bool settled = SettledWindow(
      relay, display.Name(), [&](const Grab& g) { return Count(g, white) >= painted; }, grab);
  relay.Release();
  ASSERT_TRUE(relay.StepUntil([&] { return relay.Ended(); }, 120)) << "torven did not end";
  EXPECT_EQ(relay.Status(), 0);
  ASSERT_GE(Count(grab, white), painted) << "no picture of the graphics screen";
  ASSERT_TRUE(settled) << "kitty's window did not settle";

  // Every pixel of the screen a square of `scale` pixels, in the square's rows and columns.
  const ShownScreen shown = FindShownScreen(grab, scale);
  ASSERT_LE(shown.left + 320 * scale, grab.width);
  ASSERT_LE(shown.top + 200 * scale, grab.height);
  EXPECT_EQ(shown.split, 0) << "pixels not shown as whole squares of " << scale;

  // The screen the model shows for one of the frames, pixel for pixel in the palette's colours.
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < 256; ++i) colours.push_back(ShownColour(&palette[i * 3]));
  const ModelMatch match = NearestModelScreen(wax, palette, shown.pixels, colours, 0);
  EXPECT_EQ(match.wrong, 0) << "closest to frame " << match.frame << " of the model";
  EXPECT_GT(match.captionGlyphs, 100) << "no caption in the picture";
}

TEST(TorvenInKitty, ThePreviewIsThePictureOfTheFrameAndAResizeLeavesNoneBehind) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "kitty xwd");
  TwoFrames two;
  const PngImage expected = two.WaxviewFrame();
  // As large as the screen: room below the browser for the screen's 320 x 200 pixels at twice
  // the scale there is room for on the right.
  std::vector<std::string> command = KittyCommand();
  for (std::string& option : command) {
    if (option.starts_with("initial_window_width=")) option = "initial_window_width=1270";
    if (option.starts_with("initial_window_height=")) option = "initial_window_height=1000";
  }
  TerminalRelay relay(two.dir, display.Name(), command);
  if (!relay.Started())
    GTEST_SKIP() << "kitty cannot start on the virtual display here: "
                 << (relay.EndedEarly().empty() ? "no window in 30 s"
                                                : "it ended " + relay.EndedEarly());
  const int columns = relay.Size().ws_col, rows = relay.Size().ws_row;
  const int cellWidth = relay.Size().ws_xpixel / columns;
  const int cellHeight = relay.Size().ws_ypixel / rows;
  const auto scaleIn = [](int width, int height) { return std::min(width / 320, height / 200); };
  // The preview's three lines and the last row leave the rest of each room to the picture.
  ASSERT_GT(scaleIn(columns * cellWidth, (rows - 30) * cellHeight),
            scaleIn((columns - 81) * cellWidth, (rows - 4) * cellHeight))
      << columns << " x " << rows << " cells of " << cellWidth << " x " << cellHeight;
  ASSERT_GE(rows, 50);
  relay.Start(TorvenCommand(two.dir.path(), "xterm-kitty", "kitty", {"two.wax"}));
  ASSERT_TRUE(relay.StepUntil(
      [&] {
        return relay.output.find("ESC = Quit") != std::string::npos &&
               PreviewDrawn(relay.output, 1) && relay.output.find("a=T,") != std::string::npos;
      },
      30))
      << "no preview in kitty pixels; torven wrote " << relay.output.size() << " bytes";

  // Below the browser and the preview's three lines: waxview's picture at a whole scale (kitty
  // shows the 8-bit colours torven gives; waxview's may differ by one).
  Grab grab;
  Box below;
  const bool settled = SettledWindow(
      relay, display.Name(),
      [&](const Grab& g) {
        below = PictureBox(g, {0, 29 * cellHeight, g.width, g.height});
        return below.right >= below.left;
      },
      grab);
  ASSERT_TRUE(settled) << "kitty's window did not settle with a picture below the browser";
  EXPECT_EQ(below.left, 0);
  EXPECT_EQ(below.top, 29 * cellHeight) << "the picture starts in row 30";
  EXPECT_EQ(PixelsUnlike(grab, below, expected, 1), 0)
      << "pixels unlike waxview's picture in a box of " << below.Width() << " x " << below.Height();

  // 40 rows: no room below for pixels, but on the right. The picture there, and nothing left of
  // the one below in the rows the terminal no longer has.
  const size_t before = relay.output.size();
  relay.Resize(columns, 40);
  ASSERT_TRUE(relay.StepUntil(
      [&] {
        return PreviewDrawn(relay.output.substr(before), 1) &&
               relay.output.find("a=T,", before) != std::string::npos;
      },
      30))
      << "no preview after the resize";
  Box right, left;
  const bool resized = SettledWindow(
      relay, display.Name(),
      [&](const Grab& g) {
        right = PictureBox(g, {81 * cellWidth, 3 * cellHeight, g.width, 40 * cellHeight - 1});
        left = PictureBox(g, {0, 40 * cellHeight, g.width, g.height});
        return right.right >= right.left;
      },
      grab);
  ASSERT_TRUE(resized) << "kitty's window did not settle with a picture beside the browser";
  EXPECT_EQ(right.left, 81 * cellWidth) << "the picture starts in column 82";
  EXPECT_EQ(PixelsUnlike(grab, right, expected, 1), 0)
      << "pixels unlike waxview's picture in a box of " << right.Width() << " x " << right.Height();
  EXPECT_LT(left.right, left.left) << "a picture left from " << left.left << ", " << left.top
                                   << " to " << left.right << ", " << left.bottom;
  relay.Type("\x1b");
  ASSERT_TRUE(relay.StepUntil([&] { return relay.Ended(); }, 30)) << "torven did not end";
  EXPECT_EQ(relay.Status(), 0);
}

}  // namespace
}  // namespace torven::testing
