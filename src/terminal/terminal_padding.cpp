#include "terminal/terminal_padding.h"

#include <cstdio>

// Alone in this file: term.h defines a macro for every capability name.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace torven::terminal {
namespace {

int PutStandardOutput(int c) {
  return std::putchar(c);
}

}  // namespace

bool TermDescribed(const char* term) {
  int error = 0;
  TERMINAL* current = cur_term;
  if (setupterm(term, 1, &error) != OK) return false;
  del_curterm(cur_term);
  set_curterm(current);
  return true;
}

void PutCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0')
    tputs(value, 1, PutStandardOutput);
  std::fflush(stdout);
}

}  // namespace torven::terminal
