// Running other programs for the end-to-end tests: a command's output, whether programs are
// installed, and where the helper programs built beside the test binaries are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torven::testing {

/// Runs `argv` (searched on PATH) and returns its standard output; -1 in `status` when it could
/// not run.
std::string RunCommand(const std::vector<std::string>& argv, int* status = nullptr);

/// True when every program of the blank-separated `names` is on PATH.
bool HasPrograms(const std::string& names);

/// A helper program built beside the test binaries, not among the programs in bin/
/// ("terminal_probe", "relay_end").
std::filesystem::path TestProgramPath(const std::string& name);

}  // namespace torven::testing
