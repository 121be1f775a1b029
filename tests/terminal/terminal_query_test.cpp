/*
 * Feeds byte strings, as a terminal might send them after being queried, to ParseAnswers and
 * compares the fields of the result with a table. The cases cover answers alone, answers mixed
 * with typed keys, and input where the device attributes have not arrived yet, so that complete
 * stays false.
 */
#include "terminal/detail/terminal_query.h"

#include <gtest/gtest.h>

#include <string>

namespace torven::terminal {
namespace {

struct AnswerCase {
  const char* name;
  std::string bytes;
  bool complete, sixel, kitty;
  int pixelWidth, pixelHeight, cellWidth, cellHeight;
  std::string keys;
};

// What terminals answer, alone and mixed with keys typed meanwhile.
TEST(TerminalAnswers, AreReadOutOfWhatTheTerminalSent) {
  // Sizes arrive height first: 4;520;720t must give pixelWidth 720 and pixelHeight 520. A size
  // that is not reported stays 0. Sixel needs a whole parameter 4, so 64 and 14 do not count.
  const AnswerCase cases[] = {
      {"VT340 without window reports", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, 0, 0,
       0, 0, ""},
      {"a cell's size only", "\x1b[6;13;6t\x1b[?63;1;4c", true, true, false, 0, 0, 6, 13, ""},
      {"text area and cell", "\x1b[4;520;720t\x1b[6;13;6t\x1b[?62;4c", true, true, false, 720, 520,
       6, 13, ""},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;800;1200t\x1b[?62;22c", true, false, true, 1200, 800, 0,
       0, ""},
      {"no sixel: 4 only inside 14", "\x1b[?64;14c", true, false, false, 0, 0, 0, 0, ""},
      {"keys around the answers", "a\x1b[A\x1b[?1;2cq", true, false, false, 0, 0, 0, 0, "a\x1b[Aq"},
      {"no device attributes yet", "\x1b[6;13;6t", false, false, false, 0, 0, 6, 13, ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalAnswers answers = ParseAnswers(c.bytes);
    EXPECT_EQ(answers.complete, c.complete);
    EXPECT_EQ(answers.sixel, c.sixel);
    EXPECT_EQ(answers.kitty, c.kitty);
    EXPECT_EQ(answers.pixelWidth, c.pixelWidth);
    EXPECT_EQ(answers.pixelHeight, c.pixelHeight);
    EXPECT_EQ(answers.cellWidth, c.cellWidth);
    EXPECT_EQ(answers.cellHeight, c.cellHeight);
    EXPECT_EQ(answers.keys, c.keys);
  }
}

}  // namespace
}  // namespace torven::terminal
