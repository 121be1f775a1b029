#include "driver/run_report.h"

#include <string.h>

#include "pac/pac_format.h"

namespace torven::driver {
namespace {

using pac::PacFileName;

std::string SignalName(int signal) {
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
    if (last == first + 1) list += ", " + PacFileName(numbers[last]);
    if (last > first + 1) list += " to " + PacFileName(numbers[last]);
    first = last + 1;
  }
  return list;
}

std::string StandardErrorReport(const RunReport& report, int status, int stopSignal) {
  const std::string written =
      report.pacNumbers.empty() ? "" : "wrote " + PacFileList(report.pacNumbers);
  if (stopSignal != 0) {
    return "torven: stopped by " + SignalName(stopSignal) + "; " +
           (written.empty() ? "no PAC files written" : written) + "\n";
  }
  std::string lines;
  if ((status == 1 || status == 2) && !report.failure.empty())
    lines += "torven: " + report.failure + "\n";
  if (!written.empty()) lines += "torven: " + written + "\n";
  return lines;
}

}  // namespace torven::driver
