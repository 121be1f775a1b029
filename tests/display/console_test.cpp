#include "display/console.h"

#include <gtest/gtest.h>

#include <string>

namespace torven::display {
namespace {

// One past the last column: where the cursor stands after column 80 has been written and before
// the next row is begun.
constexpr int kPending = 81;

// Puts the cursor on row 1 at `column`; 81 reaches the pending column by filling the row.
void StartAt(Console& console, int column) {
  if (column == kPending) {
    // Filled with 'a' so that a later search for 'x' finds the item under test and not this
    // filler.
    console.PrintText(std::string(80, 'a'));
  } else {
    console.SetCursor(1, column);
  }
}

// The 1-based row and column of the first cell holding `code`, scanning row by row.
std::pair<int, int> FirstCell(const Console& console, uint8_t code) {
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) {
      if (console.At(row, column).code == code) return {row, column};
    }
  }
  // No cell has row or column 0, so this pair stands for "not found"; the empty text case below
  // expects it.
  return {0, 0};
}

std::string RowText(const Console& console, int row) {
  std::string text;
  // Blank cells hold a space, so the result is 80 characters long with its trailing blanks kept.
  for (int column = 1; column <= Console::kColumns; ++column) {
    text += static_cast<char>(console.At(row, column).code);
  }
  return text;
}

TEST(Console, StartsBlankAtTheTopLeftInLightGreyOnBlack) {
  Console console;
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.Foreground(), 7);
  EXPECT_EQ(console.Background(), 0);
  EXPECT_EQ(console.At(25, 80), (Cell{' ', 7, 0}));
}

TEST(Console, TextItemsFollowTheFitAndWrapRules) {
  struct Case {
    const char* name;
    int startColumn;
    int length;
    std::pair<int, int> first;
    int cursorRow;
    int cursorColumn;
  };
  // An item longer than the columns left starts on a new line, unless it already stands in column
  // 1. So 100 characters from column 1 end at row 2, column 21, but from column 2 they begin on
  // row 2 and end at row 3, column 21. From column 79, 256 characters begin on row 2, fill three
  // rows and leave 16 on row 5, which puts the cursor in column 17.
  for (const Case& c : {
           Case{"fits from column 1", 1, 10, {1, 1}, 1, 11},
           Case{"fills the row exactly", 1, 80, {1, 1}, 1, kPending},
           Case{"exactly the columns left", 75, 6, {1, 75}, 1, kPending},
           Case{"one more than the columns left", 75, 7, {2, 1}, 2, 8},
           Case{"anything after the pending column", kPending, 1, {2, 1}, 2, 2},
           Case{"an empty text at the pending column", kPending, 0, {0, 0}, 1, kPending},
           Case{"longer than a row from column 1 wraps", 1, 100, {1, 1}, 2, 21},
           Case{"longer than a row elsewhere starts anew", 2, 100, {2, 1}, 3, 21},
           Case{"256 from column 1 stays", 1, 256, {1, 1}, 4, 17},
           Case{"256 from column 79 starts anew", 79, 256, {2, 1}, 5, 17},
           Case{"300 from the pending column", kPending, 300, {2, 1}, 5, 61},
       }) {
    Console console;
    StartAt(console, c.startColumn);
    console.PrintText(std::string(c.length, 'x'));
    EXPECT_EQ(FirstCell(console, 'x'), c.first) << c.name;
    EXPECT_EQ(console.CursorRow(), c.cursorRow) << c.name;
    EXPECT_EQ(console.CursorColumn(), c.cursorColumn) << c.name;
  }
}

TEST(Console, EndingTheLineFromThePendingColumnMovesDownOnce) {
  Console console;
  // The full row leaves the move to row 2 pending, and the line end uses up that same move. Moving
  // once for each would put the "b" on row 3.
  console.PrintText(std::string(80, 'a'), LineEnd::kEnd);
  console.PrintText("b");
  EXPECT_EQ(console.At(2, 1).code, 'b');
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 2);

  Console pending;
  pending.PrintText(std::string(80, 'a'));
  // The empty text does not trigger the pending move by itself, so the line end alone brings the
  // cursor to row 2.
  pending.PrintText("", LineEnd::kEnd);
  EXPECT_EQ(pending.CursorRow(), 2);
  EXPECT_EQ(pending.CursorColumn(), 1);
}

TEST(Console, NumbersHaveASignPositionAndATrailingBlank) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // The lowest value is written as a difference because 2147483648 does not fit an int.
  for (const Case& c : {Case{0, " 0"},
                        {5, " 5"},
                        {-7, "-7"},
                        {1234, " 1234"},
                        {-32768, "-32768"},
                        {32767, " 32767"},
                        {2147483647, " 2147483647"},
                        {-2147483647 - 1, "-2147483648"}}) {
    EXPECT_EQ(NumberText(c.value), c.text);
    Console console;
    console.PrintNumber(c.value);
    const std::string written = std::string(c.text) + ' ';
    EXPECT_EQ(RowText(console, 1).substr(0, written.size() + 1), written + ' ') << c.value;
    // The row was blank before, so the text alone cannot show that the trailing blank was written.
    // The cursor does: " 5 " takes three columns and leaves it in column 4.
    EXPECT_EQ(console.CursorColumn(), 1 + static_cast<int>(written.size())) << c.value;
  }
}

TEST(Console, NumberItemsFollowTheFitRule) {
  struct Case {
    int32_t value;
    // The sign position comes first, so the digit stands one column after the item's start: 76 for
    // an item at 75.
    std::pair<int, int> firstDigit;
    int cursorRow;
    int cursorColumn;
  };
  // From column 75 six columns are left: " 1234 " fits, " 12345 " does not.
  for (const Case& c : {Case{1234, {1, 76}, 1, kPending}, Case{12345, {2, 2}, 2, 8}}) {
    Console console;
    console.SetCursor(1, 75);
    console.PrintNumber(c.value);
    EXPECT_EQ(FirstCell(console, '1'), c.firstDigit) << c.value;
    EXPECT_EQ(console.CursorRow(), c.cursorRow) << c.value;
    EXPECT_EQ(console.CursorColumn(), c.cursorColumn) << c.value;
  }
}

TEST(Console, TabToWritesBlanksUpToTheColumn) {
  struct Case {
    const char* name;
    int startColumn;
    int target;
    int cursorRow;
    int cursorColumn;
  };
  // A target left of the cursor is reached on the next row. Targets are first brought into 1 to
  // 80: 0 becomes 1, and 85 becomes 5, so from column 3 it is still ahead on the same row.
  for (const Case& c : {
           Case{"from column 1", 1, 20, 1, 20},
           Case{"already there", 20, 20, 1, 20},
           Case{"past it", 25, 20, 2, 20},
           Case{"from the pending column", kPending, 10, 2, 10},
           Case{"to the last column", 1, 80, 1, 80},
           Case{"below 1 means column 1", 5, 0, 2, 1},
           Case{"beyond 80 wraps round", 3, 85, 1, 5},
           Case{"81 is column 1", 1, 81, 1, 1},
       }) {
    Console console;
    StartAt(console, c.startColumn);
    // Set after StartAt, so that blanks written by TabTo differ in colour from the cells that were
    // there before.
    console.SetColour(14, 5);
    const uint64_t before = console.Version();
    console.TabTo(c.target);
    EXPECT_EQ(console.CursorRow(), c.cursorRow) << c.name;
    EXPECT_EQ(console.CursorColumn(), c.cursorColumn) << c.name;
    // The blanks are written, so they carry the current colours.
    const int from = c.cursorRow == 1 ? std::min(c.startColumn, kPending - 1) : 1;
    // On row 1 the blanks begin at the starting column; after a move to row 2 they begin at column
    // 1. The target cell itself is not written.
    for (int column = from; column < c.cursorColumn; ++column) {
      EXPECT_EQ(console.At(c.cursorRow, column), (Cell{' ', 14, 5})) << c.name << " " << column;
    }
    // With the cursor already at the target nothing is written, so the version must stand still.
    if (c.cursorRow == 1 && c.cursorColumn == c.startColumn) {
      EXPECT_EQ(console.Version(), before) << c.name;
    }
  }
}

TEST(Console, TabToThenAnItemStartsAtTheColumn) {
  Console console;
  console.SetCursor(1, 25);
  console.TabTo(20);
  console.PrintText("x");
  EXPECT_EQ(FirstCell(console, 'x'), (std::pair{2, 20}));
}

// Rows 1 to 25 marked 'A' to 'Y' in column 1.
Console MarkedRows() {
  Console console;
  for (int row = 1; row <= 25; ++row) {
    console.SetCursor(row, 1);
    // A single character ends no line, so marking rows 24 and 25 does not scroll the rows already
    // marked.
    console.PrintText(std::string(1, static_cast<char>('A' + row - 1)));
  }
  return console;
}

TEST(Console, EndingALineScrollsFromRows24And25) {
  struct Case {
    int row;
    bool scrolls;
    int cursorRow;
  };
  // Only rows 1 to 24 scroll; row 25 keeps its 'Y'. A line ended on row 23 just moves to 24, while
  // one ended on row 25 scrolls and leaves the cursor on row 24.
  for (const Case& c :
       {Case{1, false, 2}, Case{23, false, 24}, Case{24, true, 24}, Case{25, true, 24}}) {
    Console console = MarkedRows();
    console.SetColour(3, 5);
    console.SetCursor(c.row, 10);
    console.PrintText("", LineEnd::kEnd);
    EXPECT_EQ(console.CursorRow(), c.cursorRow) << c.row;
    EXPECT_EQ(console.CursorColumn(), 1) << c.row;
    EXPECT_EQ(console.At(25, 1).code, 'Y') << c.row;
    if (c.scrolls) {
      EXPECT_EQ(console.At(1, 1).code, 'B') << c.row;
      EXPECT_EQ(console.At(23, 1).code, 'X') << c.row;
      for (int column = 1; column <= 80; ++column) {
        // The row that scrolling opens up takes the colours current at that moment, not the 7 on 0
        // the console started with.
        EXPECT_EQ(console.At(24, column), (Cell{' ', 3, 5})) << c.row << " " << column;
      }
    } else {
      EXPECT_EQ(console.At(1, 1).code, 'A') << c.row;
      EXPECT_EQ(console.At(24, 1).code, 'X') << c.row;
    }
  }
}

TEST(Console, WrappingOnRow24Scrolls) {
  Console console = MarkedRows();
  console.SetCursor(24, 1);
  // The 80 'z' fill row 24 without scrolling. The "!" then needs a new row, which pushes the 'z'
  // up to row 23 and the 'W' of row 23 up to row 22.
  console.PrintText(std::string(80, 'z') + "!");
  EXPECT_EQ(console.At(23, 80).code, 'z');
  EXPECT_EQ(console.At(24, 1).code, '!');
  EXPECT_EQ(console.At(22, 1).code, 'W');
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 2);
}

TEST(Console, CellsKeepTheColoursTheyWereWrittenIn) {
  Console console;
  console.SetColour(14, 5);
  console.PrintText("a");
  console.SetColour(11);  // the background stays 5
  console.PrintText("b");
  console.SetColour(std::nullopt, 0);  // the foreground stays 11
  console.PrintText("c");
  EXPECT_EQ(console.At(1, 1), (Cell{'a', 14, 5}));
  EXPECT_EQ(console.At(1, 2), (Cell{'b', 11, 5}));
  EXPECT_EQ(console.At(1, 3), (Cell{'c', 11, 0}));
  // A colour change touches no existing cell, so the unwritten fourth cell still has the starting
  // colours. ClearScreen below does repaint every cell in the current ones.
  EXPECT_EQ(console.At(1, 4), (Cell{' ', 7, 0}));

  console.SetColour(2, 5);
  console.SetCursor(10, 30);
  console.ClearScreen();
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.At(1, 1), (Cell{' ', 2, 5}));
  EXPECT_EQ(console.At(25, 80), (Cell{' ', 2, 5}));
}

TEST(Console, SetCursorKeepsAPartLeftOut) {
  Console console;
  console.SetCursor(5, 30);
  console.SetCursor(std::nullopt, 12);
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.CursorColumn(), 12);
  console.SetCursor(9, std::nullopt);
  EXPECT_EQ(console.CursorRow(), 9);
  EXPECT_EQ(console.CursorColumn(), 12);
}

TEST(Console, VersionGrowsOnlyWhenCellsChange) {
  Console console;
  uint64_t version = console.Version();
  // Each call also moves the baseline, so it reports on the steps since the call before it.
  const auto grew = [&] {
    const bool result = console.Version() > version;
    version = console.Version();
    return result;
  };
  // Row 24 is chosen so that the line end further down scrolls.
  console.SetCursor(24, 1);
  console.SetColour(3, 1);
  EXPECT_FALSE(grew());
  console.PrintText("a");
  EXPECT_TRUE(grew());
  console.PrintNumber(1);
  EXPECT_TRUE(grew());
  console.TabTo(20);
  EXPECT_TRUE(grew());
  console.PrintText("", LineEnd::kEnd);  // scrolls
  EXPECT_TRUE(grew());
  console.ClearScreen();
  EXPECT_TRUE(grew());
}

TEST(ConsoleText, TrimsTrailingBlanksAndRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // text printed from column 1 of each row
    std::string expected;
  };
  // The text with zero codes is built with an explicit length, since a plain C string would end at
  // the first zero. Blank rows above the last used one remain as bare newlines, so a "z" on row 25
  // follows 24 of them.
  for (const Case& c : {
           Case{"empty screen", {}, ""},
           Case{"trailing blanks and rows", {{1, "AB   "}, {3, " x"}}, "AB\n\n x\n"},
           Case{"codes 0 and 255 are blanks", {{1, std::string("a\0b\xFF\0", 5)}}, "a b\n"},
           Case{"arrows and pilcrow as UTF-8",
                {{2, "\x18 \x19 \x14"}},
                "\n\xE2\x86\x91 \xE2\x86\x93 \xC2\xB6\n"},
           Case{"row 25 counts", {{25, "z"}}, std::string(24, '\n') + "z\n"},
           Case{"a full row", {{1, std::string(80, '-')}}, std::string(80, '-') + "\n"},
       }) {
    Console console;
    for (const auto& [row, text] : c.rows) {
      console.SetCursor(row, 1);
      console.PrintText(text);
    }
    EXPECT_EQ(ConsoleText(console), c.expected) << c.name;
  }
}

TEST(BreakBetweenWords, BreaksAtTheLastBlankThatFits) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    Lines lines;  // at a width of 10
  };
  for (const Case& c : {
           Case{"fits", "one two", {"one two"}},
           Case{"exactly the width", "0123456789", {"0123456789"}},
           Case{"a break, its blank dropped", "one two three four", {"one two", "three four"}},
           Case{"a blank just past the width", "0123456789 ab", {"0123456789", "ab"}},
           Case{"a word wider than the width", "0123456789abc de", {"0123456789", "abc de"}},
           Case{"only the last blank dropped", "one two  three", {"one two ", "three"}},
           Case{"a blank at the end after a break", "0123456789 ", {"0123456789", ""}},
           Case{"empty", "", {""}},
       }) {
    EXPECT_EQ(BreakBetweenWords(c.text, 10), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace torven::display
