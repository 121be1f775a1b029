// The program's main sequence, from the system check to the exit summary, and the way a fault is
// shown. main() owns the console, the graphics screen and the terminal and hands them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "display/console.h"
#include "display/display.h"
#include "display/graphics.h"
#include "files/file_system.h"
#include "syscheck/detections.h"

namespace torven::driver {

/// The command tail: the program's arguments joined by single blanks.
std::string CommandTail(const std::vector<std::string>& arguments);

/// waxFileName from the command tail: leading blanks skipped, a to z upper-cased.
std::string TakeWaxFileName(std::string_view commandTail);

/// Runs the program in the working directory of `fileSystem` and returns its exit status; throws
/// Fault for the ends that are faults.
int RunTorven(std::string_view commandTail, display::Console& console, display::Graphics& graphics,
              display::Display& display, syscheck::Detections& detections,
              files::FileSystem& fileSystem = files::RealFileSystem());

/// Shows `fault` on the text console (the fault screen with its key wait, or a clear line) and
/// returns the exit status.
int ShowFault(const Fault& fault, display::Console& console, display::Graphics& graphics,
              display::Display& display);

}  // namespace torven::driver
