#include "terminal/terminal_sgr.h"

#include <gtest/gtest.h>

#include "display/cp437.h"

namespace torven::display {
namespace {

TEST(TerminalSgrTest, PcColoursBecomeTerminalColours) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(TerminalColour(pc), expected[pc]) << pc;

  struct Case {
    int foreground, background;
    bool sixteen;
    const char* sgr;
  };
  const Case cases[] = {
      {7, 0, true, "0;37;40"},     {1, 4, true, "0;34;41"},    {14, 5, true, "0;93;45"},
      {14, 5, false, "0;1;33;45"}, {8, 6, false, "0;1;30;43"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextSgr(c.foreground, c.background, c.sixteen), c.sgr)
        << c.foreground << " on " << c.background;
}

TEST(TerminalSgrTest, FinalScreenKeepsColoursAndDropsTrailingBlanks) {
  Console console;
  console.SetColour(14, 1);
  console.PrintText("A\x14", LineEnd::kEnd);
  console.SetColour(7, 0);
  console.PrintText("", LineEnd::kEnd);
  console.PrintText("B   ", LineEnd::kEnd);
  EXPECT_EQ(ConsoleSgrText(console, true, 16),
            "\x1b[0;93;44mA\xc2\xb6\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;37;40mB\x1b[0m\n");
  EXPECT_EQ(ConsoleSgrText(console, false, 8), std::string("\x1b[0;1;33;44mA") +
                                                   Cp437ToAscii(0x14) + "\x1b[0m\n\x1b[0m\n" +
                                                   "\x1b[0;37;40mB\x1b[0m\n");
}

TEST(TerminalSgrTest, ColouredBlanksAreKeptAndAnEmptyScreenIsNothing) {
  Console console;
  EXPECT_EQ(ConsoleSgrText(console, true, 16), "");
  console.SetColour(1, 5);
  console.ClearScreen();
  std::string text = ConsoleSgrText(console, true, 16);
  EXPECT_EQ(text.size(), 25 * (std::string("\x1b[0;34;45m").size() + 80 + 5));
}

}  // namespace
}  // namespace torven::display
