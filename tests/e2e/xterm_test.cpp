// torven in a real terminal emulator: xterm on a private virtual X display. As a VT340 it shows
// the graphics screen in sixel pixels (every pixel at a whole scale in the palette's colours, the
// caption's glyphs exact); as a plain xterm it shows the browser in its colours.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/frame_model.h"
#include "e2e/terminal_window.h"
#include "e2e/x_display.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

// xterm's default colours for the PC's magenta (5), light cyan (11) and yellow (14).
constexpr uint32_t kMagenta = 0xcd00cd, kLightCyan = 0x00ffff, kYellow = 0xffff00;

// The browser's magenta background, and with `text` its light cyan and yellow letters as well:
// xterm may paint the background before the letters.
bool BrowserShown(const Grab& grab, bool text) {
  return Count(grab, kMagenta) >= 50000 &&
         (!text || (Count(grab, kLightCyan) > 100 && Count(grab, kYellow) > 100));
}

TEST(TorvenInXterm, APlainXtermShowsTheBrowserInItsColours) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd xdotool");
  ScratchDir dir;
  dir.Write("BIG.WAX", waxgen::BuildWax(waxgen::GeneratedWax(40, 99, 7)));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  const pid_t xterm =
      StartX(XtermCommand(120, 40, XtermKind::kPlain,
                          TorvenCommand(dir.path(), "xterm-256color", "", {"big.wax"})),
             display.Name());
  Grab grab;
  const bool shown = WaitForWindow(
      display.Name(), [](const Grab& g) { return BrowserShown(g, true); }, grab);
  const bool xtermRuns = waitpid(xterm, nullptr, WNOHANG) == 0;
  EXPECT_TRUE(shown) << "no browser in its colours on the screen (" << Count(grab, kMagenta)
                     << " magenta, " << Count(grab, kLightCyan) << " light cyan, "
                     << Count(grab, kYellow) << " yellow pixels); xterm "
                     << (xtermRuns ? "still runs" : "has ended");
  PressKey(display.Name(), "Escape");
  if (xtermRuns) StopX(xterm);  // an ended one has been reaped: its number may be reused
}

// Where the `count`th sixel picture from `from` on ends (just after its ESC \), or npos.
size_t EndOfPicture(const std::string& output, size_t from, int count) {
  size_t at = from;
  for (int i = 0; i < count; ++i) {
    at = output.find("\x1bP", at);
    if (at == std::string::npos) return at;
    at = output.find("\x1b\\", at);
    if (at == std::string::npos) return at;
    at += 2;
  }
  return at;
}

TEST(TorvenInXterm, AVt340ShowsAFramePixelForPixel) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd");
  ScratchDir dir;
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::GeneratedWax(3000, 99, 7));
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  dir.Write("BIG.WAX", wax);
  dir.Write("RAREDEV.PAL", palette);
  TerminalRelay relay(dir, display.Name(), XtermCommand(120, 40, XtermKind::kVt340));
  ASSERT_TRUE(relay.Started()) << "xterm did not start"
                               << (relay.EndedEarly().empty() ? "" : ": it ended ")
                               << relay.EndedEarly();
  const std::string attributes = relay.DeviceAttributes(30);
  ASSERT_TRUE(attributes.find(";4;") != std::string::npos ||
              attributes.find(";4c") != std::string::npos)
      << "xterm as a VT340 does not say it shows sixel graphics: "
      << (attributes.empty() ? "no answer" : attributes.substr(1));
  relay.Start(TorvenCommand(dir.path(), "xterm-256color", "", {"big.wax"}));
  // Only the relay, no grabs to hold it up, while torven asks xterm about itself and waits briefly
  // for the answers: until it writes what comes after its questions.
  ASSERT_TRUE(relay.StepUntil(
      [&] {
        const size_t asked = relay.output.find("\x1b[c");
        return asked != std::string::npos && relay.output.size() > asked + 3;
      },
      30))
      << "torven did not go on after asking the terminal; it wrote " << relay.output.size()
      << " bytes";
  // Its preview drawn too, so that no picture of it can come among the conversion's.
  ASSERT_TRUE(relay.StepUntil([&] { return PreviewDrawn(relay.output, 1); }, 30))
      << "no preview beside the browser";
  Grab grab;
  ASSERT_TRUE(SettledWindow(
      relay, display.Name(), [](const Grab& g) { return BrowserShown(g, false); }, grab))
      << "no browser on the screen";

  // F1; forwarding stops after the first picture with a frame: the second after the switch.
  const size_t switched = relay.output.size();
  relay.holdAfter = [switched](const std::string& output) {
    return EndOfPicture(output, switched, 2);
  };
  relay.Type("\x1bOP");
  ASSERT_TRUE(relay.StepUntil(
      [&] { return EndOfPicture(relay.output, switched, 2) != std::string::npos; }, 20))
      << "no second sixel picture after F1; torven wrote " << relay.output.size() - switched
      << " bytes after it";
  const size_t pictureEnd = EndOfPicture(relay.output, switched, 2);
  const size_t pictureStart = relay.output.rfind("\x1bP", pictureEnd);
  const std::string picture = relay.output.substr(pictureStart, pictureEnd - pictureStart);
  const bool painted = SettledWindow(
      relay, display.Name(), [](const Grab&) { return true; }, grab);
  relay.Release();
  ASSERT_TRUE(relay.StepUntil([&] { return relay.Ended(); }, 120)) << "torven did not end";
  EXPECT_EQ(relay.Status(), 0);
  ASSERT_TRUE(painted) << "xterm's window did not settle after the picture";

  // The picture's size from its raster attributes: a whole scale of the screen, down to the end
  // of its last text row.
  const size_t raster = picture.find("\"1;1;");
  ASSERT_NE(raster, std::string::npos);
  const int width = std::atoi(picture.c_str() + raster + 5);
  const int height = std::atoi(picture.c_str() + picture.find(';', raster + 5) + 1);
  const int scale = width / 320;
  ASSERT_GE(scale, 1);
  ASSERT_EQ(width, 320 * scale);
  const int rowHeight = relay.Size().ws_ypixel / relay.Size().ws_row;
  ASSERT_GT(rowHeight, 0);
  ASSERT_EQ(height, (200 * scale + rowHeight - 1) / rowHeight * rowHeight);
  // Every pixel of the screen a square of `scale` pixels, in the square's rows and columns.
  const ShownScreen shown = FindShownScreen(grab, scale);
  ASSERT_LE(shown.left + 320 * scale, grab.width);
  ASSERT_LE(shown.top + 200 * scale, grab.height);
  EXPECT_EQ(shown.split, 0) << "pixels not shown as whole squares of " << scale;

  // The screen the model shows for one of the frames, pixel for pixel in the palette's colours
  // (sixel colour registers in percent round them by at most 3). The picture held is the second
  // after the switch: the first frame drawn on the new screen.
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < 256; ++i) colours.push_back(SixelColour(&palette[i * 3]));
  const ModelMatch match = NearestModelScreen(wax, palette, shown.pixels, colours, 3);
  EXPECT_EQ(match.wrong, 0) << "closest to the model's frame " << match.frame;
  EXPECT_GT(match.captionGlyphs, 100) << "no caption in the picture";
}

}  // namespace
}  // namespace torven::testing
