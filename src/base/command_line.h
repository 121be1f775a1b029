// The command-line conventions all four programs (torven, pacview, waxview and waxgen) share: -h
// and --help ask for the help text and --version for the version text, each answered on standard
// output in place of a run; an answer that cannot be written is a fault. The version text and the
// end of every help text are made here. Each program's own command line builds on these.
#pragma once

#include <string>
#include <string_view>

#include "base/fault.h"

namespace torven {

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kHelpShortOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";

/// Writes `text` to standard output whole and flushes it. Throws Fault `kind` ("standard output
/// cannot be written: <reason>") when it cannot.
void WriteStandardOutput(std::string_view text, FaultKind kind);

/// Writes the answer to --help or --version: WriteStandardOutput, kCannotWrite.
void WriteAnswer(std::string_view text);

/// The answer to --version: "<program> <version>", the copyright line of the licence, the licence
/// and the warranty.
std::string VersionText(std::string_view program);

/// What every help text ends with: the exit statuses and the manual page ("More in torven(1).").
std::string HelpEnding(std::string_view program);

}  // namespace torven
