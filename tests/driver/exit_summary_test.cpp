/*
 * Checks the text screen left at the end of a run: ShowExitSummary leaves graphics mode, clears
 * what was there and prints the title and two lines of counts. Each case starts from a new console
 * and graphics screen, dirtied first, and reads the rows and colours back.
 */
#include "driver/exit_summary.h"

#include <gtest/gtest.h>

#include "support/screen.h"

namespace torven::driver {
namespace {

using testing::Colours;
using testing::RowText;

TEST(ExitSummary, ShowsTheCounts) {
  struct Case {
    convert::ConversionCounts counts;
    std::string row2;
    std::string row3;
  };
  const std::string note = "Sizex or sizey too large for DRAVIK";
  // The counts are frames rejected, PAC files created and frames saved. The note appears only when
  // frames were rejected and always starts in column 28: " 2 frames were rejected." fills 24
  // columns, so three blanks follow.
  for (const Case& c : {
           Case{{0, 0, 0}, " 0 frames were rejected.", " 0 PAC files created 0 total frames saved"},
           Case{{2, 1, 7},
                " 2 frames were rejected.   " + note,
                " 1 PAC files created 7 total frames saved"},
           Case{{9, 0, 0},
                " 9 frames were rejected.   " + note,
                " 0 PAC files created 0 total frames saved"},
           // Four digits: the note follows the full stop directly.
           Case{{1234, 2, 40},
                " 1234 frames were rejected." + note,
                " 2 PAC files created 40 total frames saved"},
           // Five digits: the note covers the end of the text.
           Case{{12345, 0, 0},
                " 12345 frames were rejected" + note,
                " 0 PAC files created 0 total frames saved"},
       }) {
    display::Console console;
    display::Graphics graphics;
    graphics.EnterGraphicsMode();
    // Old text and an unusual colour give the summary something to clear; the colour check at 10,
    // 10 would catch a leftover.
    console.SetColour(1, 5);
    console.PrintText("browser leftovers");
    ShowExitSummary(console, graphics, c.counts);
    EXPECT_FALSE(graphics.InGraphicsMode());
    EXPECT_EQ(RowText(console, 1), "TORVEN Varnu 95");
    EXPECT_EQ(RowText(console, 2), c.row2);
    EXPECT_EQ(RowText(console, 3), c.row3);
    EXPECT_EQ(RowText(console, 4), "");
    EXPECT_EQ(Colours(console, 1, 1), "3/0");
    EXPECT_EQ(Colours(console, 2, 2), "2/0");
    EXPECT_EQ(Colours(console, 3, 24), "2/0");
    EXPECT_EQ(Colours(console, 10, 10), "7/0");
  }
}

}  // namespace
}  // namespace torven::driver
