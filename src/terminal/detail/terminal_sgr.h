// The console's colours as a terminal's SGR sequences, and the final text screen written onto a
// terminal's normal screen once curses has ended. Used by the curses presentation.
#pragma once

#include <string>

#include "display/console.h"

namespace torven::terminal {

/// The terminal colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
/// 7 white, 8 to 15 their bright forms) of PC text colour `pcColour` (0 to 15).
int TerminalColour(int pcColour);

/// SGR parameters (without ESC [ and m) that reset and select PC foreground and background; on a
/// terminal of fewer than 16 colours a bright foreground is shown in bold.
std::string TextSgr(int foreground, int background, bool sixteenColours);

/// The last row (1 to 25) that shows anything on a terminal's default background; 0 for none.
int LastShownRow(const display::Console& console);

/// The console for a terminal's normal screen: each row with its colours as SGR sequences (for a
/// terminal of `colours` 16 or 8) and its glyphs (UTF-8 or ASCII stand-ins), trailing blank cells
/// and rows left out, every row ending in a reset and a newline; a cell in its own background
/// colour is a blank in it. With `colours` 0 it is plain text.
std::string ConsoleSgrText(const display::Console& console, bool utf8, int colours);

}  // namespace torven::terminal
