/*
 * Turns the record of a finished run into the closing text for standard error. StandardErrorReport
 * assembles the lines, taking the list of written files from PacFileList and the breakdown of
 * rejected frames from RejectedFrames. A stop signal has its own path, which returns before the
 * status, the failure or the conversion is looked at.
 */
#include "driver/run_report.h"

#include <string.h>

#include "display/console.h"
#include "pac/pac_format.h"

namespace torven::driver {
namespace {

using pac::PacFileName;

std::string SignalName(int signal) {
  // The abbreviation comes without its prefix, so SIGINT arrives as "INT"; a signal that has none,
  // such as a real-time one, is shown by its number.
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

}  // namespace

std::string PacFileList(const std::vector<int>& numbers) {
  std::string list;
  for (size_t first = 0; first < numbers.size();) {
    // The run of numbers that follow each other from `first` on.
    size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!list.empty()) list += ", ";
    list += PacFileName(numbers[first]);
    // A run of two is written as two names, and a longer one as its ends: 1, 3, 4, 7, 8, 9 gives
    // "1.PAC, 3.PAC, 4.PAC, 7.PAC to 9.PAC".
    if (last == first + 1) list += ", " + PacFileName(numbers[last]);
    if (last > first + 1) list += " to " + PacFileName(numbers[last]);
    first = last + 1;
  }
  return list;
}

std::string RejectedFrames(const convert::ConversionCounts& counts) {
  if (counts.rejectedCount == 0) return "";
  const auto frames = [](int32_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
  };
  std::string reasons;
  const auto add = [&](int32_t count, const std::string& reason) {
    if (count == 0) return;
    reasons += (reasons.empty() ? ": " : ", ") + std::to_string(count) + " " + reason;
  };
  add(counts.tooLargeCount, "too large for DRAVIK");
  add(counts.positiveFmeid1Count, "with a positive FMEID1");
  // A frame with both faults counts under each reason but once in the total, so the excess is the
  // overlap: 3 too large and 2 positive with 4 rejected give 3 + 2 - 4 = 1, shown as "(1 frame has
  // both)".
  const int32_t both = counts.tooLargeCount + counts.positiveFmeid1Count - counts.rejectedCount;
  if (both > 0) reasons += " (" + frames(both) + (both == 1 ? " has" : " have") + " both)";
  return frames(counts.rejectedCount) + " rejected" + reasons;
}

std::string StandardErrorReport(const RunReport& report, int status, int stopSignal) {
  const std::string written =
      report.pacNumbers.empty() ? "" : "wrote " + PacFileList(report.pacNumbers);
  if (stopSignal != 0) {
    return "torven: stopped by " + SignalName(stopSignal) + "; " +
           (written.empty() ? "no PAC files written" : written) + "\n";
  }
  std::string lines;
  if ((status == 1 || status == 2) && !report.failure.empty()) {
    lines += "torven: " + report.failure + "\n";
    if (!report.hint.empty()) lines += display::ProgramLines("torven", report.hint);
  }
  // A script tells a quit from a conversion that wrote nothing.
  if (report.quit) lines += "torven: quit before F1: nothing was converted\n";
  if (report.conversion && report.conversion->rejectedCount > 0)
    lines += display::ProgramLines("torven", RejectedFrames(*report.conversion));
  if (!written.empty()) {
    lines += "torven: " + written + "\n";
  } else if (report.conversion) {
    // Without a conversion and without files, this part adds no line.
    lines += "torven: no PAC files written\n";
  }
  return lines;
}

}  // namespace torven::driver
