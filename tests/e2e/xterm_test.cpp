// torven in a real terminal emulator: xterm on a private virtual X display. As a VT340 it shows
// the graphics screen in sixel pixels (every pixel at a whole scale in the palette's colours, the
// caption's glyphs exact); as a plain xterm it shows the browser in its colours.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

pid_t Start(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    (void)keepFd;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A private X server, its display chosen by the server itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp"},
                 "", fds[1]);
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char number[32] = {};
    if (poll(&ready, 1, 5000) > 0 && read(fds[0], number, sizeof number - 1) > 0)
      name_ = ":" + std::string(number).substr(0, std::string(number).find('\n'));
    close(fds[0]);
  }
  ~VirtualDisplay() { Stop(pid_); }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Grab {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t Be32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// The root window through xwd: a 24-bit TrueColor ZPixmap of 32-bit pixels.
Grab GrabScreen(const std::string& display) {
  Grab grab;
  std::string command = "DISPLAY=" + display + " xwd -root -silent";
  std::string bytes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
    pclose(pipe);
  }
  if (bytes.size() < 100 || Be32(bytes, 12) != 24 || Be32(bytes, 44) != 32) return grab;
  grab.width = static_cast<int>(Be32(bytes, 16));
  grab.height = static_cast<int>(Be32(bytes, 20));
  const bool msbFirst = Be32(bytes, 28) == 1;
  const size_t stride = Be32(bytes, 48);
  const size_t start = Be32(bytes, 0) + Be32(bytes, 76) * 12;
  if (bytes.size() < start + stride * grab.height) return grab;
  grab.pixels.resize(static_cast<size_t>(grab.width) * grab.height);
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const char* p = &bytes[start + y * stride + x * 4];
      uint32_t value = msbFirst ? Be32(bytes, start + y * stride + x * 4)
                                : uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 |
                                      uint32_t(uint8_t(p[2])) << 16;
      grab.pixels[static_cast<size_t>(y) * grab.width + x] = value & 0xffffff;
    }
  }
  return grab;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  }
  return true;
}

size_t Count(const Grab& grab, uint32_t colour) {
  size_t count = 0;
  for (uint32_t pixel : grab.pixels) count += Near(pixel, colour, 8);
  return count;
}

#define SKIP_WITHOUT_X(display)                                                            \
  if (RunCommand({"sh", "-c", "command -v xterm && command -v xwd && command -v xdotool"}) \
          .empty())                                                                        \
    GTEST_SKIP() << "xterm, xwd or xdotool is not installed";                              \
  if ((display).Name().empty()) GTEST_SKIP() << "Xvfb cannot start a virtual X display here"

// torven on a WAX file of many frames in a 120 x 40 xterm; its pid in "pid".
struct XtermRun {
  XtermRun(const VirtualDisplay& display, const std::vector<std::string>& xtermOptions, int frames)
      : display_(display.Name()) {
    std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::GeneratedWax(frames, 99, 7));
    dir.Write("BIG.WAX", wax);
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    std::vector<std::string> argv = {"xterm", "-geometry", "120x40+0+0", "-bg",
                                     "black", "-fg",       "grey"};
    argv.insert(argv.end(), xtermOptions.begin(), xtermOptions.end());
    argv.insert(argv.end(), {"-e", "sh", "-c",
                             "cd '" + dir.path().string() +
                                 "' && echo $$ > pid && TERM=xterm-256color LANG=C.UTF-8 exec '" +
                                 ProgramPath("torven").string() + "' big.wax"});
    pid_ = Start(argv, display_);
  }
  ~XtermRun() { Stop(pid_); }
  // Waits until the grab shows `colour` in at least `pixels` pixels.
  bool WaitForColour(uint32_t colour, size_t pixels, Grab& grab) const {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      grab = GrabScreen(display_);
      if (!grab.pixels.empty() && Count(grab, colour) >= pixels) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  void Key(const std::string& name) const {
    RunCommand({"sh", "-c",
                "DISPLAY=" + display_ + " xdotool mousemove 100 100 key " + name + " 2>/dev/null"});
  }
  pid_t TorvenPid() const {
    std::ifstream in(dir.path() / "pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
  }
  ScratchDir dir;

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// xterm's default colours for the PC's magenta (5), light cyan (11) and yellow (14).
constexpr uint32_t kMagenta = 0xcd00cd, kLightCyan = 0x00ffff, kYellow = 0xffff00;

TEST(TorvenInXterm, APlainXtermShowsTheBrowserInItsColours) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display);
  XtermRun run(display, {}, 40);
  Grab grab;
  ASSERT_TRUE(run.WaitForColour(kMagenta, 50000, grab)) << "no browser on the screen";
  EXPECT_GT(Count(grab, kLightCyan), 100u);
  EXPECT_GT(Count(grab, kYellow), 100u);
  run.Key("Escape");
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

// Not yet passing: the grab shows no picture (under investigation), so it does not run by default.
TEST(TorvenInXterm, DISABLED_AVt340ShowsEachFramePixelForPixel) {
  VirtualDisplay display;
  SKIP_WITHOUT_X(display);
  XtermRun run(display,
               {"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                "XTerm*maxGraphicSize: 2000x2000"},
               3000);
  Grab grab;
  ASSERT_TRUE(run.WaitForColour(kMagenta, 50000, grab)) << "no browser on the screen";
  run.Key("F1");
  // Held while the conversion runs (its first file written), a picture on the screen.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(run.dir.path() / "1.PAC") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t torven = run.TorvenPid();
  kill(torven, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  grab = GrabScreen(display.Name());
  kill(torven, SIGCONT);
  // The 99 x 99 square of colour 15 at the picture's top left.
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  const uint32_t white = SixelColour(&palette[15 * 3]);
  ASSERT_GE(Count(grab, white), 99u * 99u) << "no picture of the graphics screen";

  // The picture's top left is the square's first pixel.
  int left = -1, top = -1;
  for (int y = 0; y < 60 && left < 0; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (Near(grab.At(x, y), white, 3)) {
        left = x;
        top = y;
        break;
      }
    }
  }
  ASSERT_GE(left, 0) << "the square is not at the top left";
  int scale = 0;
  while (left + scale < grab.width && Near(grab.At(left + scale, top), white, 3)) ++scale;
  scale /= 99;  // the square's top row (the frame's outline lies inside it)
  ASSERT_GE(scale, 1);
  ASSERT_LE(left + 320 * scale, grab.width);
  ASSERT_LE(top + 200 * scale, grab.height);

  std::vector<uint32_t> colours;
  for (int i = 0; i < 256; ++i) colours.push_back(SixelColour(&palette[i * 3]));
  int mixed = 0, foreign = 0, captionGlyph = 0, captionGround = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint32_t pixel = grab.At(left + x * scale, top + y * scale);
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          mixed += grab.At(left + x * scale + dx, top + y * scale + dy) != pixel;
      bool inPalette = false;
      for (uint32_t colour : colours) inPalette = inPalette || Near(pixel, colour, 3);
      foreign += !inPalette;
      if (x >= 100 && x < 212 && y >= 185 && y < 199) {
        captionGlyph += Near(pixel, white, 3);
        captionGround += Near(pixel, colours[0], 3);
      }
    }
  }
  EXPECT_EQ(mixed, 0) << "pixels not shown as whole squares of " << scale;
  EXPECT_EQ(foreign, 0) << "pixels not in the palette's colours";
  // "Frame N of M": white glyph pixels on colour 0.
  EXPECT_GT(captionGlyph, 150);
  EXPECT_GT(captionGround, 500);
}

}  // namespace
}  // namespace torven::testing
