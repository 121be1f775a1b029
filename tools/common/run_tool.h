// The one way a run of pacview, waxview or waxgen ends: every failure is a Fault of a kind, said
// on standard error, and the table of base/exit_status.h, which torven's statuses follow too,
// turns the kinds into exit statuses. A run that goes on past a failure (the next file, the next
// frame) keeps the worst status so far.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/fault.h"
#include "common/options.h"

namespace torven::tools {

namespace detail {
/// Runs `body` and returns its status; a Fault ends it with its text and its hint on standard
/// error (the usage form for kUsage, nothing for a stop) and its exit status, any other exception
/// as kRunTime.
int Guarded(const ToolInterface& tool, const std::function<int()>& body);
/// Runs `body` with the stop signals installed; a stop that came meanwhile ends it as a stop.
int WithStopSignals(const std::function<int()>& body);
}  // namespace detail

/// Runs a tool on its command line `args` and returns its exit status: --help and --version are
/// answered; otherwise `takeOptions` reads the line (throwing Fault kUsage when it is wrong), and
/// `run` runs with the stop signals installed, returning 0 or the status of the failures it went
/// on past. Every Fault ends the run as Guarded says.
template <typename Options>
int RunTool(const ToolInterface& tool, const std::vector<std::string>& args,
            Options (*takeOptions)(const GivenCommandLine&), int (*run)(const Options&)) {
  return detail::Guarded(tool, [&] {
    const std::optional<GivenCommandLine> line = ReadCommandLine(tool, args);
    if (!line) return 0;
    const Options options = takeOptions(*line);
    return detail::WithStopSignals([&] { return run(options); });
  });
}

/// The status of a run that goes on past failures: the highest status of the kinds noted, 0 while
/// none is.
class WorstStatus {
 public:
  void Note(FaultKind kind) { status_ = std::max(status_, ExitStatus(kind)); }
  int Value() const { return status_; }

 private:
  int status_ = 0;
};

}  // namespace torven::tools
