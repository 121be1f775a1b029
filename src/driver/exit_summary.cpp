/*
 * Draws the run's closing screen: it leaves graphics mode, clears the text screen and prints the
 * title, then the rejected count on row 2 and the PAC file and saved frame counts on row 3.
 */
#include "driver/exit_summary.h"

#include "base/title.h"
#include "display/pc_colours.h"

namespace torven::driver {

namespace colour = display::colour;
using display::LineEnd;

void ShowExitSummary(display::Console& console, display::Graphics& graphics,
                     const convert::ConversionCounts& counts) {
  graphics.ReturnToTextMode();
  console.SetColour(colour::kLightGrey, colour::kBlack);
  console.ClearScreen();
  console.SetColour(colour::kCyan);
  console.PrintText(kTitle, LineEnd::kEnd);
  console.SetColour(colour::kGreen);

  console.SetCursor(2, 1);
  console.PrintNumber(counts.rejectedCount);
  console.PrintText("frames were rejected.", LineEnd::kEnd);
  if (counts.rejectedCount > 0) {
    // Always column 28: a count of five digits or more is partly covered by the note.
    console.SetCursor(2, 28);
    console.PrintText("Sizex or sizey too large for DRAVIK", LineEnd::kEnd);
  }

  // Placed explicitly, so this line lands on row 3 whether or not the note was printed.
  console.SetCursor(3, 1);
  console.PrintNumber(counts.pacFileCount);
  console.PrintText("PAC files created");
  console.PrintNumber(counts.savedCount);
  console.PrintText("total frames saved", LineEnd::kEnd);
}

}  // namespace torven::driver
