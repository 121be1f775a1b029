#include "common/run_tool.h"

#include <exception>

#include "base/stop.h"
#include "common/tool_files.h"

namespace torven::tools::detail {

int Guarded(const ToolInterface& tool, const std::function<int()>& body) {
  try {
    return body();
  } catch (const Fault& fault) {
    if (fault.kind == FaultKind::kUsage) {
      SayUsageError(tool, fault.message);
    } else if (fault.kind != FaultKind::kStopped) {
      Say(tool.program, fault.Text());
      if (!fault.hint.empty()) SayHint(tool.program, fault.hint);
    }
    return ExitStatusOf(fault);
  } catch (const std::exception& e) {
    Say(tool.program, e.what());
  }
  return ExitStatus(FaultKind::kRunTime);
}

int WithStopSignals(const std::function<int()>& body) {
  InstallStopSignals();
  const int status = body();
  // A stop is looked for before each file is published, not after the last one: a stop that came
  // while that one was written ends the run as a stop all the same.
  ThrowIfStopped();
  return status;
}

}  // namespace torven::tools::detail
