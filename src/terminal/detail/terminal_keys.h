// Keys read as raw bytes from a descriptor: a script on standard input, or a terminal that
// curses does not read (its line discipline switched to single keys without echo).
#pragma once

#include <memory>
#include <vector>

#include "terminal/detail/key_reader.h"
#include "terminal/detail/terminal_parts.h"

namespace torven::terminal {

/// Keys from `fd`, knowing also `sequences` (the terminal description's forms), starting with the
/// bytes `early` read before; with `rawTerminal` the terminal on `fd` is put into non-canonical
/// mode without echo (signals kept) until Close.
std::unique_ptr<KeySource> OpenByteKeys(int fd, bool rawTerminal,
                                        const std::vector<KeySequence>& sequences = {},
                                        std::string_view early = {});

}  // namespace torven::terminal
