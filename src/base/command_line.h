// The command-line conventions all four programs (torven, pacview, waxview and waxgen) share: -h
// and --help ask for the help text and --version for the version line, each answered on standard
// output in place of a run; an answer that cannot be written says so on standard error. Each
// program's own command line builds on these.
#pragma once

#include <string_view>

namespace torven {

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kHelpShortOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";

/// Writes `text` (a --help or --version answer) to standard output and returns 0; when it cannot
/// be written says "<program>: standard output cannot be written: <reason>" on standard error
/// and returns 1.
int WriteAnswer(std::string_view program, std::string_view text);

}  // namespace torven
