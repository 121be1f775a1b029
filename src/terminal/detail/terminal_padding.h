// Terminfo strings as the terminal is to get them: a delay such as $<5> is left out, never
// printed. Used by the curses presentation, which sends them through its drain.
#pragma once

#include <string>

namespace torven::terminal {

/// True when this machine has a terminal description for `term` (asked without starting curses,
/// whose failed start leaves memory behind).
bool TermDescribed(const char* term);

/// The current terminal's string capability `name` without its delays; empty when the terminal
/// lacks it.
std::string CapabilityText(const char* name);

}  // namespace torven::terminal
