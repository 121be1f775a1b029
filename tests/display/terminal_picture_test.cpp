/*
 * Compares what the picture encoder sends to a terminal with the exact bytes expected, after
 * checking the colour matching it relies on. Fit chooses the grid of cells and comes before
 * Encode, which turns the pixels of a Graphics into cursor moves, colours and half blocks. The
 * encoder remembers what it sent, so later Encode calls send differences until Invalidate makes it
 * start afresh.
 */
#include "display/terminal_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace torven::display {
namespace {

TEST(TerminalPictureTest, NearestColours) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    int of256;
    int of16;
    int of8;
  };
  // With 256 colours the answers stay at 16 and above: black is 16, not 0, and white 231, not 15.
  // The cube index is 16 + 36r + 6g + b, so (95, 135, 175), levels 1, 2 and 3, gives 16 + 36 + 12
  // + 3 = 67.
  const Case cases[] = {
      {{0, 0, 0}, 16, 0, 0},        {{255, 255, 255}, 231, 15, 7}, {{255, 0, 0}, 196, 1, 1},
      {{128, 128, 128}, 244, 7, 7}, {{95, 135, 175}, 67, 7, 7},    {{255, 255, 85}, 227, 11, 3},
      {{8, 8, 8}, 232, 0, 0},
  };
  for (const Case& c : cases) {
    auto [r, g, b] = c.rgb;
    EXPECT_EQ(Nearest256(r, g, b), c.of256) << int(r) << "," << int(g) << "," << int(b);
    EXPECT_EQ(NearestBasic(r, g, b, 16), c.of16) << int(r) << "," << int(g) << "," << int(b);
    EXPECT_EQ(NearestBasic(r, g, b, 8), c.of8) << int(r) << "," << int(g) << "," << int(b);
  }
  EXPECT_EQ(EightBit(63), 255);
  EXPECT_EQ(EightBit(0), 0);
  // Six-bit levels must reach the full range: 32 * 255 / 63 is 129.5 and gives 130, where a plain
  // times four would give 128.
  EXPECT_EQ(EightBit(32), 130);
}

TEST(TerminalPictureTest, FitsTheTerminalKeepingTheAspect) {
  struct Case {
    int columns, rows, fitColumns, fitRows;
  };
  // The picture keeps 80 columns to 25 rows, or 3.2 to 1. 60 rows allow 192 columns; 40 columns
  // allow 12.5 rows, cut to 12. Neither side drops below 1.
  const Case cases[] = {
      {80, 25, 80, 25}, {40, 25, 40, 12}, {200, 60, 192, 60}, {80, 10, 32, 10}, {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    PictureEncoder encoder;
    encoder.Fit(c.columns, c.rows);
    EXPECT_EQ(encoder.Columns(), c.fitColumns) << c.columns << "x" << c.rows;
    EXPECT_EQ(encoder.Rows(), c.fitRows) << c.columns << "x" << c.rows;
  }
}

// A graphics screen whose colour 1 is pure red.
Graphics RedOnBlack() {
  Graphics graphics;
  graphics.EnterGraphicsMode();
  std::array<uint8_t, 768> palette{};
  // Each colour takes three bytes, so index 3 is the red part of colour 1; 63 is the highest level
  // and is sent as 255.
  palette[3] = 63;
  graphics.SetPalette(palette, 0, 255);
  return graphics;
}

TEST(TerminalPictureTest, SendsOnlyTheCellsThatChanged) {
  Graphics graphics = RedOnBlack();
  PictureEncoder encoder;
  encoder.Fit(80, 25);
  std::string first;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, first);
  // The upper half block shows the upper pixel as foreground and the lower as background. The
  // second cell has the same colours, so they are not sent again.
  EXPECT_TRUE(first.starts_with("\x1b[1;1H\x1b[38;2;0;0;0;48;2;0;0;0m\xe2\x96\x80\xe2\x96\x80"));

  std::string unchanged;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, unchanged);
  EXPECT_EQ(unchanged, "");

  // Pixel (4, 0) is the upper half of cell 2 at 80 columns; pixel (8, 4) the lower half of cell 3.
  graphics.DrawPoint(1, 1, 4, 0);
  graphics.DrawPoint(1, 1, 8, 4);
  std::string changed;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, changed);
  // The two cells are neighbours, so one cursor move serves both.
  EXPECT_EQ(changed,
            "\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;0;0m\xe2\x96\x80"
            "\x1b[38;2;0;0;0;48;2;255;0;0m\xe2\x96\x80\x1b[0m");

  encoder.Invalidate();
  std::string again;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, again);
  EXPECT_TRUE(again.starts_with("\x1b[1;1H"));
  EXPECT_GT(again.size(), 80u * 25u * 3u);
}

TEST(TerminalPictureTest, ColourDepthsAndPlainCells) {
  struct Case {
    ColourDepth depth;
    bool utf8;
    std::string cell;
  };
  const Case cases[] = {
      {ColourDepth::kTrueColour, true, "\x1b[38;2;255;0;0;48;2;0;0;0m\xe2\x96\x80"},
      {ColourDepth::k256, true, "\x1b[38;5;196;48;5;16m\xe2\x96\x80"},
      {ColourDepth::k16, true, "\x1b[31;40m\xe2\x96\x80"},
      {ColourDepth::k8, true, "\x1b[31;40m\xe2\x96\x80"},
      {ColourDepth::kTrueColour, false, "\x1b[48;2;255;0;0m "},
  };
  for (const Case& c : cases) {
    Graphics graphics = RedOnBlack();
    // Only the top pixel row is red, so the single cell is red above and black below. Without
    // UTF-8 it becomes a blank whose background is the upper colour.
    graphics.FillRectangle(1, 1, 0, 0, 319, 0);
    PictureEncoder encoder;
    encoder.Fit(1, 1);
    std::string out;
    encoder.Encode(graphics, c.depth, c.utf8, out);
    EXPECT_EQ(out, "\x1b[1;1H" + c.cell + "\x1b[0m") << static_cast<int>(c.depth) << c.utf8;
  }
}

}  // namespace
}  // namespace torven::display
