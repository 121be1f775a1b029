#include "driver/exit_status.h"

namespace torven::driver {

int TorvenExitStatus(FaultKind kind) {
  switch (kind) {
    case FaultKind::kRefused:  // the machine, or a file missing or unreadable
    case FaultKind::kCannotRead:
    case FaultKind::kAnswerNotWritten:
      return 1;
    case FaultKind::kRunTime:      // the WAX file cannot be used, or a PAC file or the final
    case FaultKind::kUnusableWax:  // screen cannot be written
    case FaultKind::kCannotWrite:
      return 2;
    case FaultKind::kStopped:
      return 128;
    case FaultKind::kUsage:  // not torven's: it has no options to get wrong, writes over nothing
    case FaultKind::kOutputExists:
    case FaultKind::kUnsound:
      return 2;
  }
  return 2;
}

}  // namespace torven::driver
