// What a run may leave in its working directory: its inputs and whole PAC files, nothing else.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/run_program.h"

namespace torven::testing {

/// k for a name "k.PAC" (k from 1, no leading zero), 0 for any other name.
int PacNumber(std::string_view name);

/// What is wrong with `dir` after a run, or an empty text: entries other than `inputs` and PAC
/// files (a temporary file left behind), PAC numbers with gaps (when `numbersFromOne`), and
/// PAC files that pacview does not read as sound.
std::string CheckOnlyWholePacFiles(const ScratchDir& dir, const std::set<std::string>& inputs,
                                   bool numbersFromOne = true);
/// The same for the directory `dir`.
std::string CheckOnlyWholePacFiles(const std::filesystem::path& dir,
                                   const std::set<std::string>& inputs, bool numbersFromOne = true);

}  // namespace torven::testing
