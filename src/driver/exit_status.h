// torven's exit status for each way a run ends: the one table of them, read by main, the fault
// screen and the main sequence.
#pragma once

#include "base/fault.h"

namespace torven::driver {

/// 0 is a run that ended with the exit summary, or an answer to --help or --version.
int TorvenExitStatus(FaultKind kind);

}  // namespace torven::driver
