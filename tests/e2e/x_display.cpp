#include "e2e/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace torven::testing {
namespace {

// The casts to uint8_t keep bytes from 0x80 up from spreading their sign over the higher bits. The
// bytes 00 00 05 00 give 1280.
uint32_t Be32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd) {
  // Taken before the fork: if the parent dies before prctl takes effect, no death signal comes,
  // and only the changed parent pid tells the child.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A test that is killed (a time out) takes its X server and terminal with it.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Inherited descriptors, such as pipe ends of the test, would otherwise stay open as long as
    // the child lives; -1 as keepFd spares none.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

pid_t StartX(const std::vector<std::string>& argv, const std::string& display) {
  return Spawn(argv, display, -1);
}

void StopX(pid_t pid) {
  // kill takes 0 and -1 as whole groups of processes, so a server that was never started must stop
  // here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp"},
               "", fds[1]);
  // With only the server holding the write end, its death ends the read below at once instead of
  // after the full 30 seconds.
  close(fds[1]);
  // The server writes its number and then a newline, and dies when it cannot write the newline:
  // the pipe stays open until the line is whole. A busy machine may take a while to start it.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos) {
    // Rounded up, so that a last fraction of a millisecond still polls for 1 ms rather than
    // counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  if (line.find('\n') != std::string::npos) name_ = ":" + line.substr(0, line.find('\n'));
  close(fds[0]);
}

VirtualDisplay::~VirtualDisplay() {
  StopX(pid_);
}

// A 24-bit ZPixmap of 3 or 4 bytes a pixel. While a GL window (kitty's) is up, xwd gives the
// screen as DirectColor with its colour map's ramps, applied here.
Grab GrabScreen(const std::string& display) {
  Grab grab;
  const std::string bytes = RunCommand({"xwd", "-display", display, "-root", "-silent"});
  if (bytes.size() < 100 || Be32(bytes, 12) != 24) return grab;
  const int width = static_cast<int>(Be32(bytes, 16)), height = static_cast<int>(Be32(bytes, 20));
  const bool msbFirst = Be32(bytes, 28) == 1;
  const size_t stride = Be32(bytes, 48), colours = Be32(bytes, 76);
  const size_t pixelBytes = Be32(bytes, 44) / 8;
  const bool directColour = Be32(bytes, 52) == 5 && colours == 256;
  // The header (its size at the start), then 12 bytes per colour map entry.
  const size_t map = Be32(bytes, 0), start = map + colours * 12;
  if (width <= 0 || height <= 0 || (pixelBytes != 3 && pixelBytes != 4) ||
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
      // Red, green and blue are the low three bytes of the pixel.
      uint32_t value = 0;
      if (msbFirst) {
        for (size_t i = pixelBytes - 3; i < pixelBytes; ++i) value = value << 8 | p[i];
      } else {
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
      if (directColour)
        value = ramp(value >> 16, 0) << 16 | ramp(value >> 8 & 255, 1) << 8 | ramp(value & 255, 2);
      grab.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          value;
    }
  }
  return grab;
}

bool PauseBetweenGrabs(double) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

bool WaitForWindow(const std::string& display, const std::function<bool(const Grab&)>& shown,
                   Grab& grab, const std::function<bool(double)>& before, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Grab last;
  for (;;) {
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !before(left)) return false;
    grab = GrabScreen(display);
    if (!grab.pixels.empty() && shown(grab) && grab.pixels == last.pixels) return true;
    last = grab;
  }
}

void PressKey(const std::string& display, const std::string& name) {
  RunCommand({"env", "DISPLAY=" + display, "xdotool", "mousemove", "100", "100", "key", name});
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    // Signed, since an unsigned difference would wrap. 0xcd00cd and 0xc800d0 differ by 3, 0 and 5,
    // near at tolerance 8.
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  }
  return true;
}

size_t Count(const Grab& grab, uint32_t colour) {
  size_t count = 0;
  for (uint32_t pixel : grab.pixels) count += Near(pixel, colour, 8);
  return count;
}

}  // namespace torven::testing
