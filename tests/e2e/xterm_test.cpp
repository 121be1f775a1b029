// torven in a real terminal emulator: xterm on a private virtual X display. As a VT340 it shows
// the graphics screen in sixel pixels (every pixel at a whole scale in the palette's colours, the
// caption's glyphs exact); as a plain xterm it shows the browser in its colours.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "display/display.h"
#include "display/graphics.h"
#include "e2e/tmux.h"
#include "e2e/x_display.h"
#include "support/run_program.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

#define SKIP_WITHOUT_X(display, programs)                                        \
  if (!HasPrograms(programs)) GTEST_SKIP() << programs << ": not all installed"; \
  if ((display).Name().empty()) GTEST_SKIP() << "Xvfb cannot start a virtual X display here"

// Waits until a grab shows what `shown` looks for; `between` runs between grabs.
bool WaitForScreen(
    const std::string& display, const std::function<bool(const Grab&)>& shown, Grab& grab,
    const std::function<void()>& between = [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }) {
  // Long enough for an xterm that starts slowly on a busy machine.
  auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    grab = GrabScreen(display);
    if (!grab.pixels.empty() && shown(grab)) return true;
    if (Clock::now() > deadline) return false;
    between();
  }
}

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
  pid_t xterm =
      StartX({"xterm", "-geometry", "120x40+0+0", "-bg", "black", "-fg", "grey", "-e", "sh", "-c",
              "cd '" + dir.path().string() + "' && TERM=xterm-256color LANG=C.UTF-8 exec '" +
                  ProgramPath("torven").string() + "' big.wax"},
             display.Name());
  Grab grab;
  const bool shown = WaitForScreen(
      display.Name(), [](const Grab& g) { return BrowserShown(g, true); }, grab);
  const bool xtermRuns = waitpid(xterm, nullptr, WNOHANG) == 0;
  EXPECT_TRUE(shown) << "no browser in its colours on the screen (" << Count(grab, kMagenta)
                     << " magenta, " << Count(grab, kLightCyan) << " light cyan, "
                     << Count(grab, kYellow) << " yellow pixels); xterm "
                     << (xtermRuns ? "still runs" : "has ended");
  RunCommand({"sh", "-c",
              "DISPLAY=" + display.Name() + " xdotool mousemove 100 100 key Escape 2>/dev/null"});
  if (xtermRuns) StopX(xterm);  // an ended one has been reaped: its number may be reused
}

// torven on a pseudo-terminal of the test's, xterm showing what the test hands on to it: the test
// can hold torven's output at any byte while xterm shows what came before.
class Relay {
 public:
  Relay(const ScratchDir& dir, const std::string& display, int columns, int rows) {
    toXterm_ = dir.path() / "to-xterm";
    fromXterm_ = dir.path() / "from-xterm";
    mkfifo(toXterm_.c_str(), 0600);
    mkfifo(fromXterm_.c_str(), 0600);
    // Read and write ends at once: opening never waits for the other side.
    out_ = open(toXterm_.c_str(), O_RDWR | O_CLOEXEC);
    in_ = open(fromXterm_.c_str(), O_RDWR | O_CLOEXEC);
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    const std::filesystem::path sizeFile = dir.path() / "xterm-size";
    const std::string relayEnd =
        (ProgramPath("torven").parent_path().parent_path() / "tests" / "relay_end").string();
    xterm_ = StartX({"xterm",
                     "-ti",
                     "vt340",
                     "-xrm",
                     "XTerm*decTerminalID: vt340",
                     "-xrm",
                     "XTerm*numColorRegisters: 256",
                     "-xrm",
                     "XTerm*sixelScrolling: true",
                     "-b",
                     "0",
                     "-bw",
                     "0",
                     "-geometry",
                     size + "+0+0",
                     "-bg",
                     "black",
                     "-fg",
                     "grey",
                     "-e",
                     relayEnd,
                     toXterm_.string(),
                     fromXterm_.string(),
                     sizeFile.string()},
                    display);
    // torven's terminal gets xterm's size, pixels included, as if it ran in xterm itself.
    winsize winSize{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
      std::ifstream in(sizeFile);
      int shownColumns = 0, shownRows = 0, width = 0, height = 0;
      if (in >> shownColumns >> shownRows >> width >> height) {
        winSize = {static_cast<unsigned short>(shownRows),
                   static_cast<unsigned short>(shownColumns), static_cast<unsigned short>(width),
                   static_cast<unsigned short>(height)};
        sized_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    openpty(&master_, &slave_, nullptr, nullptr, &winSize);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~Relay() {
    if (torven_ > 0) {
      kill(torven_, SIGKILL);
      waitpid(torven_, nullptr, 0);
    }
    StopX(xterm_);
    for (int fd : {master_, slave_, out_, in_}) {
      if (fd >= 0) close(fd);
    }
  }

  /// False when xterm did not start: relay_end never told its size.
  bool Sized() const { return sized_; }

  /// xterm's answer to its device attributes ("\x1b[?63;...c"), asked after all that was handed
  /// on to it; empty when none comes within `seconds`. xterm answers once it has taken all that
  /// came before, so the answer also says that it has. Whatever else xterm sends goes on to
  /// torven. Asked once: the question waits in the pipes until xterm reads it, and a second one
  /// would leave an answer for torven to find among its own.
  std::string AskXterm(double seconds) {
    WriteAll(out_, "\x1b[c");
    std::string from;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const size_t start = from.find("\x1b[?");
      const size_t end = start == std::string::npos ? start : from.find('c', start);
      if (end != std::string::npos) {
        if (torven_ > 0) WriteAll(master_, from.substr(0, start) + from.substr(end + 1));
        return from.substr(start, end + 1 - start);
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {};
      pollfd ready{in_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(in_, buffer, sizeof buffer);
      if (n > 0) from.append(buffer, static_cast<size_t>(n));
    }
  }

  void StartTorven(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    torven_ = fork();
    if (torven_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("COLORTERM");
      unsetenv("TORVEN_GRAPHICS");
      const std::string torven = ProgramPath("torven").string();
      std::vector<char*> args{const_cast<char*>(torven.c_str())};
      for (const std::string& argument : arguments)
        args.push_back(const_cast<char*>(argument.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(slave_);
    slave_ = -1;
  }

  /// Moves what is waiting for at most `ms`: torven's output to xterm (up to the hold), xterm's
  /// answers to torven.
  void Step(int ms) {
    pollfd ready[2] = {{master_, POLLIN, 0}, {in_, POLLIN, 0}};
    if (poll(ready, 2, ms) > 0) {
      char buffer[65536];
      if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
          output.append(buffer, static_cast<size_t>(n));
        } else {
          ended_ = true;  // torven and everything it started have closed the terminal
        }
      }
      if (ready[1].revents & POLLIN) {
        ssize_t n = read(in_, buffer, sizeof buffer);
        if (n > 0) WriteAll(master_, std::string_view(buffer, static_cast<size_t>(n)));
      }
    }
    if (holdAfter) holdAt_ = std::min(holdAt_, holdAfter(output));
    const size_t until = std::min(output.size(), holdAt_);
    if (forwarded_ < until) {
      WriteAll(out_, std::string_view(output).substr(forwarded_, until - forwarded_));
      forwarded_ = until;
    }
  }
  /// Steps until `done` or `seconds` have passed; false on the time out.
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      Step(10);
    }
    return true;
  }
  /// Hands on all that is held and from now on all that comes.
  void Release() {
    holdAfter = nullptr;
    holdAt_ = std::string::npos;
  }
  void Type(const std::string& keys) { WriteAll(master_, keys); }
  bool Ended() const { return ended_; }
  /// torven's exit status, waiting for it.
  int Status() {
    int status = 0;
    if (waitpid(torven_, &status, 0) != torven_) return -1;
    torven_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string output;  // all torven wrote
  // Where in the output forwarding stops (npos: not yet known).
  std::function<size_t(const std::string&)> holdAfter;

 private:
  static void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    }
  }

  std::filesystem::path toXterm_, fromXterm_;
  int out_ = -1, in_ = -1;
  int master_ = -1, slave_ = -1;
  pid_t xterm_ = -1, torven_ = -1;
  size_t forwarded_ = 0;
  size_t holdAt_ = std::string::npos;
  bool ended_ = false;
  bool sized_ = false;
};

// The screen once xterm has shown all it was handed: two grabs in a row that agree, each taken
// after xterm answered a question sent behind everything else (so neither catches xterm still
// taking the bytes, and the second lets its drawing reach the server). Empty when it does not
// settle within `seconds`.
Grab SettledScreen(Relay& relay, const std::string& display, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  Grab last;
  for (;;) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0 || relay.AskXterm(left).empty()) return {};
    Grab grab = GrabScreen(display);
    if (!grab.pixels.empty() && grab.pixels == last.pixels) return grab;
    last = std::move(grab);
  }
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

// The colour register a 6-bit palette colour becomes in sixel (percent), as 8-bit RGB.
uint32_t SixelColour(const uint8_t* rgb) {
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    int percent = ((rgb[c] & 63) * 100 + 31) / 63;
    colour = colour << 8 | static_cast<uint32_t>((percent * 255 + 50) / 100);
  }
  return colour;
}

// A Display that hands each frame's screen to `seen`, until it says it is done. Each frame is drawn
// on the screen as it came up: the first frame torven draws after the switch has no frames before
// it on the screen, and which frame that is depends on when its terminal is ready.
class ScreenWatch final : public display::Display {
 public:
  ScreenWatch(display::Graphics& graphics, std::function<bool(std::span<const uint8_t>)> seen)
      : graphics_(graphics), seen_(std::move(seen)) {}
  std::string ReadKey() override { return {}; }
  std::string WaitKey() override { return {}; }
  bool KeysAreTyped() const override { return false; }
  void Show() override {}
  bool PictureDue() override { return true; }
  void ShowSometimes() override {
    if (!cameUp_) {  // the switch to graphics
      cameUp_ = graphics_;
      return;
    }
    if (!done_) done_ = seen_(graphics_.Pixels());
    graphics_ = *cameUp_;
  }
  void Close() override {}

 private:
  display::Graphics& graphics_;
  std::function<bool(std::span<const uint8_t>)> seen_;
  std::optional<display::Graphics> cameUp_;
  bool done_ = false;
};

// The conversion of `wax` in the model, each screen it shows handed to `seen`.
void ModelConversion(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                     const std::function<bool(std::span<const uint8_t>)>& seen) {
  ScratchDir dir;
  dir.Write("MODEL.WAX", wax);
  const wax::WaxContents contents = wax::ReadWax(wax, "MODEL.WAX");
  display::Graphics graphics;
  ScreenWatch watch(graphics, seen);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  convert::RunConversion(graphics, watch, contents.headers, contents.frameCount, wax, palette);
  std::filesystem::current_path(previous);
}

TEST(TorvenInXterm, AVt340ShowsAFramePixelForPixel) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display, "xterm xwd");
  ScratchDir dir;
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::GeneratedWax(3000, 99, 7));
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  dir.Write("BIG.WAX", wax);
  dir.Write("RAREDEV.PAL", palette);
  Relay relay(dir, display.Name(), 120, 40);
  ASSERT_TRUE(relay.Sized()) << "xterm did not start";
  const std::string attributes = relay.AskXterm(30);
  ASSERT_TRUE(attributes.find(";4;") != std::string::npos ||
              attributes.find(";4c") != std::string::npos)
      << "xterm as a VT340 does not say it shows sixel graphics: "
      << (attributes.empty() ? "no answer" : attributes.substr(1));
  relay.StartTorven(dir.path(), {"big.wax"});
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
  Grab grab;
  ASSERT_TRUE(WaitForScreen(
      display.Name(), [](const Grab& g) { return BrowserShown(g, false); }, grab,
      [&] { relay.Step(200); }))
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
  grab = SettledScreen(relay, display.Name(), 30);
  const bool painted = !grab.pixels.empty();
  relay.Release();
  ASSERT_TRUE(relay.StepUntil([&] { return relay.Ended(); }, 120)) << "torven did not end";
  EXPECT_EQ(relay.Status(), 0);
  ASSERT_TRUE(painted) << "xterm's window did not settle after the picture";

  // The picture's size from its raster attributes: a whole scale of the screen.
  const size_t raster = picture.find("\"1;1;");
  ASSERT_NE(raster, std::string::npos);
  const int width = std::atoi(picture.c_str() + raster + 5);
  const int height = std::atoi(picture.c_str() + picture.find(';', raster + 5) + 1);
  const int scale = width / 320;
  ASSERT_GE(scale, 1);
  ASSERT_EQ(width, 320 * scale);
  ASSERT_EQ(height, 200 * scale);
  // Its top left: the first pixels that are not black, in the square's rows and columns.
  int left = grab.width, top = grab.height;
  for (int y = 0; y < 99 * scale && y < grab.height; ++y) {
    for (int x = 0; x < 99 * scale && x < grab.width; ++x) {
      if (grab.At(x, y) != 0) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  }
  ASSERT_LE(left + 320 * scale, grab.width);
  ASSERT_LE(top + 200 * scale, grab.height);

  int split = 0;  // screen pixels not shown as one square of one colour
  std::vector<uint32_t> shown(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t pixel = grab.At(left + x * scale, top + y * scale);
      shown[static_cast<size_t>(y) * 320 + x] = pixel;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx)
          split += grab.At(left + x * scale + dx, top + y * scale + dy) != pixel;
      }
    }
  }
  EXPECT_EQ(split, 0) << "pixels not shown as whole squares of " << scale;

  // The screen the model shows for one of the frames, pixel for pixel in the palette's colours.
  // The picture held is the second after the switch: the first frame drawn on the new screen.
  std::vector<uint32_t> colours;
  for (int i = 0; i < 256; ++i) colours.push_back(SixelColour(&palette[i * 3]));
  int fewest = 320 * 200, frame = 0, shownFrame = 0, captionGlyph = 0;
  ModelConversion(wax, palette, [&](std::span<const uint8_t> screen) {
    ++frame;
    int wrong = 0;
    for (size_t i = 0; i < screen.size() && wrong < fewest; ++i)
      wrong += !Near(shown[i], colours[screen[i]], 3);
    if (wrong < fewest) {
      fewest = wrong;
      shownFrame = frame;
      captionGlyph = 0;
      // "Frame N of M" at (100, 185): its glyph pixels in colour 15.
      for (int y = 185; y < 199; ++y) {
        for (int x = 100; x < 320; ++x)
          captionGlyph += screen[static_cast<size_t>(y) * 320 + x] == 15;
      }
    }
    return wrong == 0;
  });
  EXPECT_EQ(fewest, 0) << "closest to the model's frame " << shownFrame;
  EXPECT_GT(captionGlyph, 100) << "no caption in the picture";
}

}  // namespace
}  // namespace torven::testing
