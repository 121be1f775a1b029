// The program's main sequence, from the system check to the exit summary, and the way a fault is
// shown. main() owns the console, the graphics screen and the terminal and hands them in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "convert/conversion.h"
#include "display/console.h"
#include "display/display.h"
#include "display/graphics.h"
#include "files/file_system.h"
#include "syscheck/detections.h"

namespace torven::driver {

/// What a run leaves for standard error at its end (run_report.h words it).
struct RunReport {
  std::string failure;          // why a run that returned 1 or 2 ended ("SMALL.WAX does not exist")
  std::string hint;             // what the user can do about it, when there is something to say
  std::vector<int> pacNumbers;  // the PAC files written, in order, also when a fault ended it
  bool quit = false;            // the browser was left without F1
  std::optional<convert::ConversionCounts> conversion;  // of a conversion that ran to its end
};

/// Runs the program in the working directory of `fileSystem` and returns its exit status; throws
/// Fault for the ends that are faults. Fills `report` when given. `keptToExit`, when given, gets a
/// share of the WAX file's bytes as soon as they are read, for a caller that lets go of them only
/// as the process ends.
int RunTorven(std::string_view commandTail, display::Console& console, display::Graphics& graphics,
              display::Display& display, syscheck::Detections& detections,
              files::FileSystem& fileSystem = files::RealFileSystem(), RunReport* report = nullptr,
              std::shared_ptr<const void>* keptToExit = nullptr);

/// The text of `fault` that its screen shows: the message with its place for a run-time error,
/// the message alone for the others.
std::string ShownText(const Fault& fault);

/// Shows `fault` on the text console (the fault screen with its key wait, or a clear line) and
/// returns the exit status.
int ShowFault(const Fault& fault, display::Console& console, display::Graphics& graphics,
              display::Display& display);

}  // namespace torven::driver
