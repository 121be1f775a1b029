// torven in kitty on a private virtual X display: the graphics screen shown through the kitty
// graphics protocol, every pixel a whole square in the palette's colours, the caption exact.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/frame_model.h"
#include "e2e/tmux.h"
#include "e2e/x_display.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// torven on a pseudo-terminal of the test's, kitty showing what the test hands on to it: the
// test can hold torven's output at any byte while kitty shows what came before.
class KittyRelay {
 public:
  KittyRelay(const ScratchDir& dir, const std::string& display) {
    toKitty_ = dir.path() / "to-kitty";
    fromKitty_ = dir.path() / "from-kitty";
    mkfifo(toKitty_.c_str(), 0600);
    mkfifo(fromKitty_.c_str(), 0600);
    // Read and write ends at once: opening never waits for the other side.
    out_ = open(toKitty_.c_str(), O_RDWR | O_CLOEXEC);
    in_ = open(fromKitty_.c_str(), O_RDWR | O_CLOEXEC);
    const std::filesystem::path sizeFile = dir.path() / "kitty-size";
    const std::string relayEnd =
        (ProgramPath("torven").parent_path().parent_path() / "tests" / "relay_end").string();
    // Mesa's software renderer: the virtual display has no graphics card.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Its complaints kept, to say why when it cannot start.
    errors_ = dir.path() / "kitty-errors";
    kitty_ = StartX({"sh",
                     "-c",
                     "exec kitty \"$@\" 2>\"$0\"",
                     errors_.string(),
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
                     "enable_audio_bell=no",
                     relayEnd,
                     toKitty_.string(),
                     fromKitty_.string(),
                     sizeFile.string()},
                    display);
    // torven's terminal gets kitty's size, pixels included, as if it ran in kitty itself.
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
      std::ifstream in(sizeFile);
      int columns = 0, rows = 0, width = 0, height = 0;
      if (in >> columns >> rows >> width >> height) {
        size_ = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                 static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
        break;
      }
      int status = 0;
      if (waitpid(kitty_, &status, WNOHANG) == kitty_) {
        kitty_ = -1;  // it could not start
        kittyEnded_ = WIFEXITED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                                        : "by signal " + std::to_string(WTERMSIG(status));
        std::ifstream errors(errors_);
        for (std::string line; std::getline(errors, line);) kittyEnded_ += "; " + line;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    openpty(&master_, &slave_, nullptr, nullptr, &size_);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~KittyRelay() {
    if (torven_ > 0) {
      kill(torven_, SIGKILL);
      waitpid(torven_, nullptr, 0);
    }
    StopX(kitty_);
    for (int fd : {master_, slave_, out_, in_}) {
      if (fd >= 0) close(fd);
    }
  }

  /// True once kitty runs and has told its size.
  bool Started() const { return kitty_ > 0 && size_.ws_col > 0; }
  /// How kitty ended before it told its size; empty while it runs.
  const std::string& EndedEarly() const { return kittyEnded_; }
  const winsize& Size() const { return size_; }

  void StartTorven(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    torven_ = fork();
    if (torven_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-kitty", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("COLORTERM");
      // Named, so that an answer slowed past torven's wait on a busy machine does not turn the
      // pictures into cells; the size in pixels comes with the terminal all the same.
      setenv("TORVEN_GRAPHICS", "kitty", 1);
      unsetenv("TMUX");
      unsetenv("STY");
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

  /// Moves what is waiting for at most `ms`: torven's output to kitty (up to the hold), kitty's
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
  /// Asks kitty for its status after all that was handed on, and waits for the answer: kitty
  /// has then taken everything before it. Its answer is not handed on to torven.
  bool Settle() {
    WriteAll(out_, "\x1b[5n");
    std::string answer;
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
      pollfd ready{in_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t n = read(in_, buffer, sizeof buffer);
      if (n > 0) answer.append(buffer, static_cast<size_t>(n));
      if (answer.find("\x1b[0n") != std::string::npos) return true;
    }
    return false;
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
  std::filesystem::path toKitty_, fromKitty_, errors_;
  int out_ = -1, in_ = -1;
  int master_ = -1, slave_ = -1;
  pid_t kitty_ = -1, torven_ = -1;
  winsize size_{};
  std::string kittyEnded_;
  size_t forwarded_ = 0;
  size_t holdAt_ = std::string::npos;
  bool ended_ = false;
};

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

uint32_t Be32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// The root window through xwd. While kitty's GL window is up, xwd gives the screen as
// DirectColor with its colour map's ramps (applied here), in 3 bytes a pixel, not 4.
Grab GrabRoot(const std::string& display) {
  Grab grab;
  const std::string bytes = RunCommand({"sh", "-c", "DISPLAY=" + display + " xwd -root -silent"});
  if (bytes.size() < 100 || Be32(bytes, 12) != 24) return grab;
  const int width = static_cast<int>(Be32(bytes, 16)), height = static_cast<int>(Be32(bytes, 20));
  const bool msbFirst = Be32(bytes, 28) == 1;
  const size_t stride = Be32(bytes, 48), colours = Be32(bytes, 76);
  const size_t pixelBytes = Be32(bytes, 44) / 8;
  const bool directColour = Be32(bytes, 52) == 5 && colours == 256;
  const size_t map = Be32(bytes, 0), start = map + colours * 12;
  if (width <= 0 || (pixelBytes != 3 && pixelBytes != 4) ||
      stride < static_cast<size_t>(width) * pixelBytes ||
      bytes.size() < start + stride * static_cast<size_t>(height))
    return grab;
  // A colour map entry: pixel (4 bytes), red, green, blue (2 each), flags, padding.
  auto ramp = [&](size_t index, size_t channel) {
    return static_cast<uint32_t>(uint8_t(bytes[map + index * 12 + 4 + channel * 2]));
  };
  grab.width = width;
  grab.height = height;
  grab.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at =
          start + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * pixelBytes;
      const auto* p = reinterpret_cast<const uint8_t*>(&bytes[at]);
      uint32_t value = msbFirst ? Be32(bytes, at) >> (pixelBytes == 3 ? 8 : 0) & 0xffffff
                                : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      if (directColour)
        value = ramp(value >> 16, 0) << 16 | ramp(value >> 8 & 255, 1) << 8 | ramp(value & 255, 2);
      grab.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          value;
    }
  }
  return grab;
}

TEST(TorvenInKitty, ShowsAFramePixelForPixel) {
  if (!HasPrograms("kitty xwd Xvfb")) GTEST_SKIP() << "kitty, xwd or Xvfb not installed";
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb cannot start a virtual X display here";
  ScratchDir dir;
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::GeneratedWax(3000, 99, 7));
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  dir.Write("BIG.WAX", wax);
  dir.Write("RAREDEV.PAL", palette);
  KittyRelay relay(dir, display.Name());
  if (!relay.Started())
    GTEST_SKIP() << "kitty cannot start on the virtual display here: "
                 << (relay.EndedEarly().empty() ? "no window in 30 s"
                                                : "it ended " + relay.EndedEarly());
  relay.StartTorven(dir.path(), {"big.wax"});
  // The browser drawn: torven has asked kitty about itself and has its answers.
  ASSERT_TRUE(
      relay.StepUntil([&] { return relay.output.find("ESC = Quit") != std::string::npos; }, 30))
      << "no browser; torven wrote " << relay.output.size() << " bytes";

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
  ASSERT_TRUE(relay.Settle()) << "kitty does not answer after the picture";

  // Painted once two grabs in a row agree and white is there: the caption's glyphs at least.
  const uint32_t white = ShownColour(&palette[15 * 3]);
  const int scale = static_cast<int>(PngWidth(picture.payload)) / 320;
  ASSERT_GE(scale, 1) << "the picture is no PNG file of the screen at a whole scale";
  const auto painted = static_cast<size_t>(100 * scale * scale);
  Grab grab, last;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    grab = GrabRoot(display.Name());
    if (!grab.pixels.empty() && Count(grab, white) >= painted && grab.pixels == last.pixels) break;
    if (Clock::now() > deadline) break;
    last = grab;
    relay.Step(50);
  }
  relay.Release();
  ASSERT_TRUE(relay.StepUntil([&] { return relay.Ended(); }, 120)) << "torven did not end";
  EXPECT_EQ(relay.Status(), 0);
  ASSERT_GE(Count(grab, white), painted) << "no picture of the graphics screen";
  ASSERT_EQ(grab.pixels, last.pixels) << "kitty's window did not settle";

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
  std::vector<uint32_t> colours;
  for (int i = 0; i < 256; ++i)
    colours.push_back(ShownColour(&palette[static_cast<size_t>(i) * 3]));
  int fewest = 320 * 200, frame = 0, shownFrame = 0, captionGlyph = 0;
  ForEachFirstFrameScreen(wax, palette, [&](const display::Graphics& model) {
    ++frame;
    const std::span<const uint8_t> screen = model.Pixels();
    int wrong = 0;
    for (size_t i = 0; i < screen.size() && wrong < fewest; ++i)
      wrong += shown[i] != colours[screen[i]];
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
  EXPECT_EQ(fewest, 0) << "closest to frame " << shownFrame << " of the model";
  EXPECT_GT(captionGlyph, 100) << "no caption in the picture";
}

}  // namespace
}  // namespace torven::testing
