// The system requirements check, run first: the machine survey and the six requirements.
#pragma once

#include <cstdint>
#include <optional>

#include "display/console.h"
#include "display/display.h"
#include "syscheck/detections.h"

namespace torven::syscheck {

/// The six survey values, in the order the caller receives them, and the processors the program
/// may use, which no requirement tests (the conversion's threads).
struct SystemSurvey {
  int16_t cpuClass = 0;
  int16_t mouseButtons = 0;
  int16_t videoCard = 0;  // 1 to 20, 0 when none (or outside 1 to 20)
  uint16_t xmsFreeKb = 0;
  int16_t xmsHandles = 0;
  uint16_t videoMemoryKb = 0;
  int processorCount = 1;
};

/// The line that says the machine is refused.
inline constexpr const char* kRefusedLine =
    "All system requirements have not been met. Can't run program.";

/// Clears the screen, discards keys typed ahead (keyboard only), surveys the machine and tests the
/// requirements, printing every failing line. Returns the survey after "Program is now starting",
/// or nothing after the three closing lines when the machine is refused.
std::optional<SystemSurvey> CheckSystemRequirements(display::Console& console,
                                                    display::Display& keys, Detections& detections);

}  // namespace torven::syscheck
