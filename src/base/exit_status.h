// The exit statuses of all four programs (torven, pacview, waxview and waxgen): one table from the
// kind of a fault to the status a run ends with, and the words of it that every --help ends with.
// torven's main, the fault screen and the tools' runs decide every status by it.
#pragma once

#include <string_view>

#include "base/fault.h"

namespace torven {

/// The status a fault of `kind` ends a program with (a run that did its work, or answered --help
/// or --version, ends with 0): 1 for an input file that is missing or
/// cannot be read (and a machine torven refuses), 128 for a stop, to which the signal is added,
/// and 2 for every other fault: a usage error, an output that exists or cannot be written, an
/// input whose content is unsound.
int ExitStatus(FaultKind kind);

/// The exit status `fault` ends a program with: 128 + the signal for a stop.
int ExitStatusOf(const Fault& fault);

/// The table in words, as every --help shows it.
inline constexpr std::string_view kExitStatusHelp =
    "Exit status:\n"
    "  0  done, or --help or --version answered\n"
    "  1  an input file is missing or cannot be read (torven: or the machine is\n"
    "     refused)\n"
    "  2  a usage error; an output file exists or cannot be written, or standard\n"
    "     output cannot be; an input's content is unsound (a WAX file or one of its\n"
    "     frames, a PAC file)\n"
    "  128 + the signal  stopped by a signal (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)\n";

}  // namespace torven
