// A private virtual X display for end-to-end tests, and grabs of its screen through xwd.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torven::testing {

/// Starts `argv` with DISPLAY set to `display` (unless empty), its standard streams on /dev/null.
pid_t StartX(const std::vector<std::string>& argv, const std::string& display);
/// Ends a process started by StartX and waits for it.
void StopX(pid_t pid);

/// A private X server of 1280 x 1024 at 24 bits, its display chosen by the server itself.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  /// ":N", or empty when no server could start.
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

/// The root window, or an empty grab when xwd failed.
Grab GrabScreen(const std::string& display);

/// True when every channel of `a` and `b` differs by at most `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance);
/// The pixels of `grab` near `colour`.
size_t Count(const Grab& grab, uint32_t colour);

}  // namespace torven::testing
