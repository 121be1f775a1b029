// The lines torven leaves on standard error at the end of a run, under its screen: why a run
// failed and what to do about it, that nothing was converted, why frames were rejected, which PAC
// files it wrote, what stopped it. main() writes them.
#pragma once

#include <string>
#include <vector>

#include "driver/main_sequence.h"

namespace torven::driver {

/// The PAC files of `numbers` (in order) as one text: "3.PAC to 12.PAC", "1.PAC, 3.PAC to 5.PAC".
std::string PacFileList(const std::vector<int>& numbers);

/// The rejected frames of `counts` by reason: "4 frames rejected: 2 too large for DRAVIK, 2 with a
/// positive FMEID1"; empty when none was.
std::string RejectedFrames(const convert::ConversionCounts& counts);

/// The lines for a run that ended with `status`, `stopSignal` the signal that stopped it (0 when
/// none): for status 1 or 2 "torven: <why>" and the hint, broken to fit 80 columns; "torven: quit
/// before F1: nothing was converted"; after a conversion the rejected frames, and "torven: wrote
/// 1.PAC to 3.PAC" or "torven: no PAC files written"; for a stop "torven: stopped by SIGINT;
/// wrote 1.PAC" ("…; no PAC files written"). Empty when there is nothing to tell.
std::string StandardErrorReport(const RunReport& report, int status, int stopSignal);

}  // namespace torven::driver
