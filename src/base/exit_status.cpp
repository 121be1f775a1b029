#include "base/exit_status.h"

namespace torven {

int ExitStatus(FaultKind kind) {
  switch (kind) {
    case FaultKind::kCannotRead:  // an input missing or unreadable, or the machine refused
    case FaultKind::kRefused:
      return 1;
    case FaultKind::kStopped:
      return 128;
    case FaultKind::kUsage:  // the command line, an output, an input's content, the run itself
    case FaultKind::kOutputExists:
    case FaultKind::kCannotWrite:
    case FaultKind::kUnusableWax:
    case FaultKind::kUnsound:
    case FaultKind::kRunTime:
      return 2;
  }
  return 2;
}

int ExitStatusOf(const Fault& fault) {
  return ExitStatus(fault.kind) + (fault.kind == FaultKind::kStopped ? fault.signal : 0);
}

}  // namespace torven
