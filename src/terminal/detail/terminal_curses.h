// The curses presentation on standard output: the console as coloured code page 437 cells, the
// graphics screen as sixel or kitty pixels where the terminal shows them, else as
// libchafa's symbol cells.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/graphics.h"
#include "terminal/detail/key_reader.h"
#include "terminal/detail/terminal_parts.h"

namespace torven::terminal {

struct CursesParts {
  std::unique_ptr<Presenter> presenter;
  std::vector<KeySequence> keySequences;  // the terminal description's forms of the keys
  std::string earlyKeys;                  // typed while the terminal was asked about itself
};

/// Starts curses on standard output, or returns nothing when the terminal cannot show the
/// screens (TERM dumb or unset, no cursor addressing). A TERM without a description here is shown
/// as an xterm. With `readKeys` standard input is the terminal's keyboard; otherwise /dev/tty is
/// curses' input when that opens.
std::optional<CursesParts> OpenCurses(const display::Console& console,
                                      const display::Graphics& graphics, bool readKeys);

}  // namespace torven::terminal
