// The curses presentation on standard output: the console as coloured code page 437 cells, the
// graphics screen as half-block pixels, and, when standard input is the terminal, its keys.
#pragma once

#include <memory>
#include <optional>

#include "display/console.h"
#include "display/graphics.h"
#include "display/terminal_parts.h"

namespace torven::display {

struct CursesParts {
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<KeySource> keys;  // empty unless curses reads the keys
};

/// Starts curses on standard output, or returns nothing when it cannot drive the terminal. With
/// `readKeys` curses reads standard input; otherwise its input is /dev/tty when that opens. The
/// keys must be destroyed before the presenter.
std::optional<CursesParts> OpenCurses(const Console& console, const Graphics& graphics,
                                      bool readKeys);

}  // namespace torven::display
