// Reading the console model in tests.
#pragma once

#include <string>

#include "display/console.h"

namespace torven::testing {

/// The character codes of `row` from `column` on, trailing blanks removed.
inline std::string RowText(const display::Console& console, int row, int column = 1) {
  std::string text;
  for (int c = column; c <= display::Console::kColumns; ++c) {
    text += static_cast<char>(console.At(row, c).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

/// The foreground and background of one cell as "fg/bg".
inline std::string Colours(const display::Console& console, int row, int column) {
  const display::Cell& cell = console.At(row, column);
  return std::to_string(cell.foreground) + "/" + std::to_string(cell.background);
}

}  // namespace torven::testing
