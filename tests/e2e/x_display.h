// A private virtual X display for end-to-end tests, grabs of its screen through xwd, and keys
// typed into its windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e/commands.h"

namespace torven::testing {

/// Skips the test, saying why, where `programs` (blank-separated) are not all installed or the
/// virtual X display `display` did not start.
#define SKIP_WITHOUT_X(display, programs)                \
  if (!::torven::testing::HasPrograms(programs))         \
    GTEST_SKIP() << (programs) << ": not all installed"; \
  if ((display).Name().empty()) GTEST_SKIP() << "Xvfb cannot start a virtual X display here"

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

/// A fifth of a second: the wait between grabs where there is nothing to ask. Always true.
bool PauseBetweenGrabs(double secondsLeft);

/// Grabs the root window until a grab that `shown` accepts is the same as the grab before it: the
/// window has painted all it was given. `before` runs before each grab with the seconds left (a
/// wait on the terminal; false ends the wait). False after `seconds`; `grab` is the last grab.
bool WaitForWindow(const std::string& display, const std::function<bool(const Grab&)>& shown,
                   Grab& grab, const std::function<bool(double)>& before = PauseBetweenGrabs,
                   double seconds = 30);

/// Types the key `name` ("Escape") into the window under the pointer, put in the screen's top
/// left; nothing when xdotool is not installed.
void PressKey(const std::string& display, const std::string& name);

/// True when every channel of `a` and `b` differs by at most `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance);
/// The pixels of `grab` near `colour`.
size_t Count(const Grab& grab, uint32_t colour);

}  // namespace torven::testing
