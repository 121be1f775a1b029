#include "terminal/detail/terminal_padding.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace torven::terminal {
namespace {

// The capabilities go out through the drain as text: a delay in them is never printed.
TEST(TerminalPaddingTest, CapabilitiesComeWithoutTheirDelays) {
  struct Case {
    const char* term;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"vt100", "clear", "\x1b[H\x1b[J"},  // $<50> after it
      {"vt100", "sgr0", "\x1b[m\x0f"},     // $<2> after it
      {"vt100", "rmcup", ""},              // none
      {"xterm-256color", "sgr0", "\x1b(B\x1b[m"},
  };
  for (const Case& c : cases) {
    int error = 0;
    if (setupterm(c.term, 1, &error) != OK) GTEST_SKIP() << c.term << " is not described here";
    EXPECT_EQ(CapabilityText(c.name), c.text) << c.term << " " << c.name;
    del_curterm(cur_term);
  }
}

}  // namespace
}  // namespace torven::terminal
