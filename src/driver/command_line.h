// torven's own command line, on the conventions of base/command_line.h: the command tail and the
// WAX file's name in it; --help, -h and --version, which give way to a file of that name; and the
// usage texts and hints. main() and the main sequence use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torven::driver {

/// The command tail: the program's arguments joined by single blanks.
std::string CommandTail(const std::vector<std::string>& arguments);

/// waxFileName from the command tail: leading blanks skipped, a to z upper-cased.
std::string TakeWaxFileName(std::string_view commandTail);

enum class CommandRequest { kRun, kHelp, kVersion };

/// kHelp for a tail of exactly "--help" or "-h", kVersion for "--version", unless FileExists
/// finds a file of the name the tail gives; kRun otherwise.
CommandRequest ReadCommandRequest(std::string_view commandTail);

/// What --help prints on standard output.
std::string UsageText();

/// The line standard error gets after an empty command tail.
std::string_view UsageHint();

/// The hint standard error gets after a name that begins with '-' and is no file.
std::string_view NoOptionsHint();

}  // namespace torven::driver
