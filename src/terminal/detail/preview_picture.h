// What the browser's preview draws in its room beside the 80 x 25 screen: the text beside the
// picture, the frame in half-block cells, the frame in real pixels. Made on the picture thread
// for the preview presenter.
#pragma once

#include <string>

#include "display/display.h"
#include "terminal/detail/picture_presenter.h"
#include "terminal/detail/terminal_picture.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {

/// Where the preview goes, in cells (row and column 1-based); empty without room.
struct PreviewArea {
  int row = 0;
  int column = 0;
  int columns = 0;
  int rows = 0;
  bool Empty() const { return columns <= 0 || rows <= 0; }
  bool operator==(const PreviewArea&) const = default;
};

/// The room beside the 80 x 25 screen of a `columns` x `rows` terminal that shows pictures as
/// `pixels` says: to its right, or below it where the largest frame that converts is shown
/// larger there (in real pixels rather than cells, else at a larger scale), one blank column or row
/// apart; the terminal's last row is left alone (writing its last cell would scroll). Empty for a
/// terminal of 80 x 25 or smaller.
PreviewArea PreviewAreaFor(int columns, int rows, const PictureSetup& pixels = {});

/// Every cell of `area` as the preview of `preview`: its number, its verdict, then its picture at
/// the largest whole scale that fits (or scaled down, and saying so) in half-block cells, or the
/// fault's text; the text broken between words to the area's width, the cells around the picture
/// black. Where `pixels` says the terminal shows sixel or kitty pictures and the graphics
/// screen's 320 x 200 fits below the text, the picture is one of real pixels: the frame scaled up
/// in its top-left corner; a kitty picture is placed as image `kittyImage` and takes the other
/// image's place, and a kitty terminal's preview without one deletes both. The cursor and
/// attributes are left as they were.
std::string PreviewCells(const display::FramePreview& preview, const PreviewArea& area,
                         ColourDepth depth, bool utf8, const PictureSetup& pixels = {},
                         int kittyImage = kKittyImages[0]);

/// Every cell of `area` a black blank (and a kitty picture removed), the cursor and attributes left
/// as they were.
std::string BlankArea(const PreviewArea& area, bool kitty = false);

}  // namespace torven::terminal
