#include "terminal/detail/terminal_sgr.h"

#include "display/cp437.h"

namespace torven::terminal {
namespace {

// A cell whose glyph cannot be seen: a blank, or drawn in its own background colour (it is sent
// as a blank, so that it copies as one).
bool ShowsNoGlyph(const display::Cell& cell) {
  return cell.code == ' ' || cell.code == 0 || cell.code == 255 ||
         cell.foreground == cell.background;
}

// A cell that shows nothing on a terminal's default background.
bool IsBlank(const display::Cell& cell) {
  return ShowsNoGlyph(cell) && cell.background == 0;
}

std::string Glyph(const display::Cell& cell, bool utf8) {
  if (cell.foreground == cell.background) return " ";
  return utf8 ? display::Cp437ToUtf8(cell.code) : std::string(1, display::Cp437ToAscii(cell.code));
}

}  // namespace

int TerminalColour(int pcColour) {
  // The PC counts blue, green, red as bits 0, 1, 2; terminals count red, green, blue.
  static constexpr int kFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kFromPc[pcColour & 7] + (pcColour & 8);
}

std::string TextSgr(int foreground, int background, bool sixteenColours) {
  int fg = TerminalColour(foreground);
  int bg = TerminalColour(background & 7);
  std::string sgr = "0;";
  if (fg < 8) {
    sgr += std::to_string(30 + fg);
  } else if (sixteenColours) {
    sgr += std::to_string(90 + fg - 8);
  } else {
    sgr += "1;";
    sgr += std::to_string(30 + fg - 8);
  }
  sgr += ';';
  sgr += std::to_string(40 + bg);
  return sgr;
}

int LastShownRow(const display::Console& console) {
  int lastRow = 0;
  for (int row = 1; row <= display::Console::kRows; ++row) {
    for (int column = 1; column <= display::Console::kColumns; ++column) {
      if (!IsBlank(console.At(row, column))) lastRow = row;
    }
  }
  return lastRow;
}

std::string ConsoleSgrText(const display::Console& console, bool utf8, int colours) {
  int lastRow = LastShownRow(console);
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    int lastColumn = 0;
    for (int column = 1; column <= display::Console::kColumns; ++column) {
      if (!IsBlank(console.At(row, column))) lastColumn = column;
    }
    int shownForeground = -1;
    int shownBackground = -1;
    for (int column = 1; column <= lastColumn; ++column) {
      const display::Cell& cell = console.At(row, column);
      if (colours == 0) {
        text += Glyph(cell, utf8);
        continue;
      }
      if (cell.foreground != shownForeground || cell.background != shownBackground) {
        text += "\x1b[";
        text += TextSgr(cell.foreground, cell.background, colours >= 16);
        text += 'm';
        shownForeground = cell.foreground;
        shownBackground = cell.background;
      }
      text += Glyph(cell, utf8);
    }
    text += colours == 0 ? "\n" : "\x1b[0m\n";
  }
  return text;
}

}  // namespace torven::terminal
