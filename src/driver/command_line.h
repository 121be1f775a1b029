// The conventions of a command-line tool on top of the command tail: --help, -h and --version,
// which give way to a file of that name, and the usage texts. main() uses them.
#pragma once

#include <string_view>

namespace torven::driver {

enum class CommandRequest { kRun, kHelp, kVersion };

/// kHelp for a tail of exactly "--help" or "-h", kVersion for "--version", unless FileExists
/// finds a file of the name the tail gives; kRun otherwise.
CommandRequest ReadCommandRequest(std::string_view commandTail);

/// What --help prints on standard output.
std::string_view UsageText();

/// The line standard error gets after an empty command tail.
std::string_view UsageHint();

}  // namespace torven::driver
