#include "display/terminal_padding.h"

#include <cstdio>

// Alone in this file: term.h defines a macro for every capability name.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace torven::display {
namespace {

int PutStandardOutput(int c) {
  return std::putchar(c);
}

}  // namespace

void PutCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0')
    tputs(value, 1, PutStandardOutput);
  std::fflush(stdout);
}

}  // namespace torven::display
