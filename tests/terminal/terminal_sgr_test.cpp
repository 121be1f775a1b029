/*
 * Checks how console colours and cells turn into terminal escape text. Single colours go through
 * TerminalColour and TextSgr; whole screens are painted on a Console and read back through
 * ConsoleSgrText, in UTF-8 or ASCII and with sixteen, eight or no colours.
 */
#include "terminal/detail/terminal_sgr.h"

#include <gtest/gtest.h>

#include "display/cp437.h"

namespace torven::terminal {
namespace {

TEST(TerminalSgrTest, PcColoursBecomeTerminalColours) {
  // Each colour keeps its red, green, blue and bright parts; only where they sit differs.
  struct Parts {
    bool red, green, blue, bright;
    bool operator==(const Parts&) const = default;
  };
  // Red and blue trade places: PC colour 1 (blue) becomes 4, and 14 (red, green, bright) becomes
  // 11. Green and bright keep their bits.
  for (int pc = 0; pc < 16; ++pc) {
    const int terminal = TerminalColour(pc);
    const Parts fromPc{(pc & 4) != 0, (pc & 2) != 0, (pc & 1) != 0, (pc & 8) != 0};
    const Parts shown{(terminal & 1) != 0, (terminal & 2) != 0, (terminal & 4) != 0,
                      (terminal & 8) != 0};
    EXPECT_TRUE(fromPc == shown) << pc << " -> " << terminal;
    EXPECT_LT(terminal, 16) << pc;
  }

  struct Case {
    int foreground, background;
    bool sixteen;
    const char* sgr;
  };
  // Bright 14 is 93 with sixteen colours; without them it is bold plus the plain colour, 1;33.
  const Case cases[] = {
      {7, 0, true, "0;37;40"},     {1, 4, true, "0;34;41"},    {14, 5, true, "0;93;45"},
      {14, 5, false, "0;1;33;45"}, {8, 6, false, "0;1;30;43"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextSgr(c.foreground, c.background, c.sixteen), c.sgr)
        << c.foreground << " on " << c.background;
}

TEST(TerminalSgrTest, FinalScreenKeepsColoursAndDropsTrailingBlanks) {
  display::Console console;
  console.SetColour(14, 1);
  console.PrintText("A\x14", display::LineEnd::kEnd);
  console.SetColour(7, 0);
  console.PrintText("", display::LineEnd::kEnd);
  console.PrintText("B   ", display::LineEnd::kEnd);
  // The empty row still yields a reset and a newline, so the rows below it keep their place.
  EXPECT_EQ(ConsoleSgrText(console, true, 16),
            "\x1b[0;93;44mA\xc2\xb6\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;37;40mB\x1b[0m\n");
  EXPECT_EQ(ConsoleSgrText(console, false, 8),
            std::string("\x1b[0;1;33;44mA") + display::Cp437ToAscii(0x14) + "\x1b[0m\n\x1b[0m\n" +
                "\x1b[0;37;40mB\x1b[0m\n");
}

TEST(TerminalSgrTest, ACellInItsOwnBackgroundColourIsABlankInIt) {
  display::Console console;
  // Glyphs in their own background colour cannot be seen, so spaces go out instead, even when no
  // colours are written.
  console.SetColour(3, 3);
  console.PrintText("\x14x");
  console.SetColour(7, 0);
  console.PrintText("A");
  console.SetColour(0, 0);
  console.PrintText("\x14\x14", display::LineEnd::kEnd);  // trailing: left out like blanks
  EXPECT_EQ(console.At(1, 1).code, 0x14) << "the console keeps the glyph";
  EXPECT_EQ(ConsoleSgrText(console, true, 16), "\x1b[0;36;46m  \x1b[0;37;40mA\x1b[0m\n");
  EXPECT_EQ(ConsoleSgrText(console, false, 8), "\x1b[0;36;46m  \x1b[0;37;40mA\x1b[0m\n");
  EXPECT_EQ(ConsoleSgrText(console, true, 0), "  A\n");
}

TEST(TerminalSgrTest, ColouredBlanksAreKeptAndAnEmptyScreenIsNothing) {
  display::Console console;
  EXPECT_EQ(ConsoleSgrText(console, true, 16), "");
  console.SetColour(1, 5);
  console.ClearScreen();
  std::string text = ConsoleSgrText(console, true, 16);
  // 25 rows of a 10-byte colour sequence, 80 spaces and 5 bytes of reset and newline: 2375 in all.
  EXPECT_EQ(text.size(), 25 * (std::string("\x1b[0;34;45m").size() + 80 + 5));
}

}  // namespace
}  // namespace torven::terminal
