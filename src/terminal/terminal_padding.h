// Terminfo strings written through curses' padding, so that a delay such as $<5> is worked out,
// never printed. Used by the curses presentation once curses has ended.
#pragma once

namespace torven::terminal {

/// True when this machine has a terminal description for `term` (asked without starting curses,
/// whose failed start leaves memory behind).
bool TermDescribed(const char* term);

/// Writes the current terminal's capability `name` (a string capability) to standard output and
/// flushes it; nothing when the terminal lacks it.
void PutCapability(const char* name);

}  // namespace torven::terminal
