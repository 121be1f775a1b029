#include "terminal/detail/terminal_padding.h"

#include <string_view>

// Alone in this file: term.h defines a macro for every capability name.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace torven::terminal {

bool TermDescribed(const char* term) {
  int error = 0;
  TERMINAL* current = cur_term;
  if (setupterm(term, 1, &error) != OK) return false;
  del_curterm(cur_term);
  set_curterm(current);
  return true;
}

std::string CapabilityText(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  // A delay is $< digits, a point, * or / > : the terminals this runs on need none.
  std::string text;
  for (std::string_view rest(value); !rest.empty();) {
    const size_t delay = rest.find("$<");
    const size_t end = delay == std::string_view::npos ? delay : rest.find('>', delay);
    if (end == std::string_view::npos ||
        rest.substr(delay + 2, end - delay - 2).find_first_not_of("0123456789.*/") !=
            std::string_view::npos) {
      text.append(rest.substr(0, delay == std::string_view::npos ? rest.size() : delay + 2));
      rest.remove_prefix(delay == std::string_view::npos ? rest.size() : delay + 2);
      continue;
    }
    text.append(rest.substr(0, delay));
    rest.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace torven::terminal
