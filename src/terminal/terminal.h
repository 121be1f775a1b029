// The terminal presentation: picks how to show the screens and read keys from what standard input
// and output are (a terminal, a pipe, a file).
#pragma once

#include <memory>

#include "display/console.h"
#include "display/display.h"
#include "display/graphics.h"

namespace torven::terminal {

/// A Display over the process's standard input and output, showing `console` and `graphics`.
std::unique_ptr<display::Display> OpenTerminal(const display::Console& console,
                                               const display::Graphics& graphics);

}  // namespace torven::terminal
