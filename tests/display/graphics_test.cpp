/*
 * Checks the 320 x 200 screen of palette indices: drawing points, rectangles, text and pixel
 * blocks, setting the palette, and copying blocks out. Most tests draw one thing on a fresh screen
 * and compare all 64000 pixels, so a stray write anywhere fails as well. Drawing and PutBlock clip
 * at the edges, whereas GetBlock refuses a rectangle that is not wholly on the screen. Coordinates
 * run to the ends of the 32-bit range, where careless sums would overflow.
 */
#include "display/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/fault.h"
#include "display/font.h"

namespace torven::display {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A Graphics on the heap (its screen is 64 kB) in graphics mode.
std::unique_ptr<Graphics> Screen() {
  auto graphics = std::make_unique<Graphics>();
  graphics->EnterGraphicsMode();
  return graphics;
}

int CountPixels(const Graphics& graphics, uint8_t colour) {
  int count = 0;
  // The comparison counts as 1 or 0.
  for (uint8_t pixel : graphics.Pixels()) count += pixel == colour;
  return count;
}

// True when exactly the pixels inside the box (corners included) have `colour` and all others
// are 0.
::testing::AssertionResult OnlyBox(const Graphics& graphics, uint8_t colour, int left, int top,
                                   int right, int bottom) {
  for (int y = 0; y < Graphics::kHeight; ++y) {
    for (int x = 0; x < Graphics::kWidth; ++x) {
      const bool inside = x >= left && x <= right && y >= top && y <= bottom;
      const uint8_t expected = inside ? colour : 0;
      if (graphics.Pixel(x, y) != expected) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int{graphics.Pixel(x, y)};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(GraphicsMode, EnteringClearsTheScreenAndEveryChangeGrowsTheVersion) {
  Graphics graphics;
  EXPECT_FALSE(graphics.InGraphicsMode());
  uint64_t version = graphics.Version();
  graphics.EnterGraphicsMode();
  EXPECT_TRUE(graphics.InGraphicsMode());
  EXPECT_GT(graphics.Version(), version);

  // Fills the screen first, so that the zeros found after entering again can only come from the
  // clearing.
  graphics.FillRectangle(9, 0, 0, 319, 199);
  EXPECT_EQ(CountPixels(graphics, 9), Graphics::kWidth * Graphics::kHeight);
  version = graphics.Version();
  graphics.ReturnToTextMode();
  EXPECT_FALSE(graphics.InGraphicsMode());
  EXPECT_GT(graphics.Version(), version);
  graphics.EnterGraphicsMode();
  EXPECT_EQ(CountPixels(graphics, 0), Graphics::kWidth * Graphics::kHeight);

  const std::vector<uint8_t> palette(768, 1);
  // Both header words are 0, which means one pixel wide and one high; its colour is 5.
  const std::vector<uint8_t> block = {0, 0, 0, 0, 5};
  const std::function<void(Graphics&)> changes[] = {
      [](Graphics& g) { g.DrawPoint(3, 5, 5); },
      [](Graphics& g) { g.DrawRectangle(3, 5, 5, 9, 9); },
      [](Graphics& g) { g.FillRectangle(3, 5, 5, 9, 9); },
      [](Graphics& g) { g.DrawText(3, 4, "A", 5, 5); },
      [&](Graphics& g) { g.SetPalette(palette, 0, 255); },
      [&](Graphics& g) { g.PutBlock(5, 5, block); },
      [](Graphics& g) { g.DrawingSurface()[5 * Graphics::kWidth + 5] = 3; },
  };
  // The version is read afresh before each change, so one that fails to raise it cannot hide
  // behind the others. The last one writes through DrawingSurface instead of a drawing call and
  // must show as well.
  for (const auto& change : changes) {
    version = graphics.Version();
    change(graphics);
    EXPECT_GT(graphics.Version(), version);
  }
}

TEST(GraphicsDrawPoint, SetsOnScreenPixelsAndDropsTheRest) {
  struct Case {
    int32_t x, y;
    bool drawn;
  };
  for (const Case& c : {Case{0, 0, true},
                        {319, 0, true},
                        {0, 199, true},
                        {319, 199, true},
                        {-1, 0, false},
                        {320, 0, false},
                        {0, -1, false},
                        {0, 200, false},
                        {kMin, 10, false},
                        {10, kMax, false}}) {
    auto graphics = Screen();
    graphics->DrawPoint(7, c.x, c.y);
    // Counting over the whole screen catches a point that lands elsewhere: taken as a plain
    // offset, (320, 0) would be pixel (0, 1).
    EXPECT_EQ(CountPixels(*graphics, 7), c.drawn ? 1 : 0) << c.x << ", " << c.y;
    if (c.drawn) {
      EXPECT_EQ(graphics->Pixel(c.x, c.y), 7);
    }
  }
}

TEST(GraphicsFillRectangle, FillsCornersIncludedInEitherCornerOrder) {
  const int32_t corners[][4] = {
      {10, 20, 14, 23}, {14, 23, 10, 20}, {14, 20, 10, 23}, {10, 23, 14, 20}};
  // All four orders name the same box, columns 10 to 14 and rows 20 to 23, which is 5 x 4 pixels.
  for (const auto& c : corners) {
    auto graphics = Screen();
    graphics->FillRectangle(5, c[0], c[1], c[2], c[3]);
    EXPECT_TRUE(OnlyBox(*graphics, 5, 10, 20, 14, 23)) << c[0] << "," << c[1];
  }
}

struct ClipCase {
  int32_t x1, y1, x2, y2;
  bool drawn;
  // Inclusive bounds; left at 0 and not read when nothing is drawn.
  int left, top, right, bottom;  // the visible part when drawn
};

// From kMin to kMax the width does not fit 32 bits, so clipping has to come before any subtraction
// of the corners.
const ClipCase kClipCases[] = {
    {-5, 10, 3, 12, true, 0, 10, 3, 12},         // over the left edge
    {316, 10, 330, 12, true, 316, 10, 319, 12},  // over the right edge
    {10, -4, 12, 2, true, 10, 0, 12, 2},         // over the top edge
    {10, 197, 12, 260, true, 10, 197, 12, 199},  // over the bottom edge
    {kMin, kMin, kMax, kMax, true, 0, 0, 319, 199},
    {-10, 10, -1, 20, false, 0, 0, 0, 0},    // wholly left
    {320, 10, 400, 20, false, 0, 0, 0, 0},   // wholly right
    {10, -20, 20, -1, false, 0, 0, 0, 0},    // wholly above
    {10, 200, 20, kMax, false, 0, 0, 0, 0},  // wholly below
    {kMin, kMin, kMin + 5, kMax, false, 0, 0, 0, 0},
};

TEST(GraphicsFillRectangle, ClipsToTheScreen) {
  for (const ClipCase& c : kClipCases) {
    auto graphics = Screen();
    graphics->FillRectangle(6, c.x1, c.y1, c.x2, c.y2);
    if (c.drawn) {
      EXPECT_TRUE(OnlyBox(*graphics, 6, c.left, c.top, c.right, c.bottom)) << c.x1 << "," << c.y1;
    } else {
      EXPECT_EQ(CountPixels(*graphics, 0), Graphics::kWidth * Graphics::kHeight) << c.x1;
    }
  }
}

TEST(GraphicsDrawRectangle, DrawsTheOutlineOnlyInEitherCornerOrder) {
  for (bool swapped : {false, true}) {
    auto graphics = Screen();
    if (swapped) {
      graphics->DrawRectangle(2, 40, 30, 20, 10);
    } else {
      graphics->DrawRectangle(2, 20, 10, 40, 30);
    }
    for (int y = 0; y < Graphics::kHeight; ++y) {
      for (int x = 0; x < Graphics::kWidth; ++x) {
        const bool inBox = x >= 20 && x <= 40 && y >= 10 && y <= 30;
        const bool onEdge = inBox && (x == 20 || x == 40 || y == 10 || y == 30);
        ASSERT_EQ(graphics->Pixel(x, y), onEdge ? 2 : 0) << x << ", " << y;
      }
    }
  }
}

TEST(GraphicsDrawRectangle, DrawsOnlyTheVisibleEdges) {
  struct Case {
    int32_t x1, y1, x2, y2;
    int expectedPixels;
  };
  // Corners count once: with the left edge off, top and bottom show columns 0 to 10, 11 pixels
  // each, and the right edge adds rows 11 to 19, 9 more. An edge that lies off the screen is not
  // redrawn along the border, so a box that surrounds the screen leaves no pixel.
  for (const Case& c : {
           Case{-5, 10, 10, 20, 11 + 11 + 9},               // left edge off: top, bottom, right
           Case{310, 10, 330, 20, 10 + 10 + 9},             // right edge off: top, bottom, left
           Case{kMin, 10, kMax, 20, 320 * 2},               // only the two horizontal edges
           Case{10, kMin, 20, kMax, 200 * 2},               // only the two vertical edges
           Case{kMin, kMin, kMax, kMax, 0},                 // surrounds the screen
           Case{-20, -20, -1, -1, 0}, Case{5, 7, 5, 7, 1},  // a single pixel
       }) {
    auto graphics = Screen();
    graphics->DrawRectangle(4, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(CountPixels(*graphics, 4), c.expectedPixels) << c.x1 << "," << c.y1;
  }
}

TEST(GraphicsDrawText, CaptionCellsAreOpaqueAndHoldTheGlyphs) {
  auto graphics = Screen();
  const std::string caption = "Frame 3 of 12  ";
  // 15 cells of 8 pixels are 120 wide, which gives the columns 100 to 219 checked below; the 14
  // glyph rows give 185 to 198.
  ASSERT_EQ(caption.size(), 15u);
  graphics->DrawText(15, 3, caption, 100, 185);
  for (int y = 0; y < Graphics::kHeight; ++y) {
    for (int x = 0; x < Graphics::kWidth; ++x) {
      const bool inCaption = x >= 100 && x <= 219 && y >= 185 && y <= 198;
      if (!inCaption) {
        ASSERT_EQ(graphics->Pixel(x, y), 0) << x << ", " << y;
        continue;
      }
      const auto& glyph = Glyph(static_cast<uint8_t>(caption[(x - 100) / 8]));
      // The highest bit of a glyph row is its leftmost pixel.
      const bool set = (glyph[y - 185] & (0x80 >> ((x - 100) % 8))) != 0;
      // Clear bits must show the background colour 3, also in the two trailing blanks, so a
      // shorter caption padded with blanks covers a longer one.
      ASSERT_EQ(graphics->Pixel(x, y), set ? 15 : 3) << x << ", " << y;
    }
  }
  // Were every glyph empty, the comparison above would still pass; this makes sure that some text
  // was drawn.
  EXPECT_GT(CountPixels(*graphics, 15), 0);
}

TEST(GraphicsDrawText, CodesWithoutAGlyphGiveABackgroundCell) {
  auto graphics = Screen();
  graphics->DrawText(15, 8, std::string("\x01\x7f\xb0", 3), 0, 0);
  // Three cells of 8 x 14 pixels, so columns 0 to 23 and rows 0 to 13.
  EXPECT_TRUE(OnlyBox(*graphics, 8, 0, 0, 23, 13));
}

TEST(GraphicsDrawText, ClipsAtEveryEdge) {
  const std::string text = "Ag|W~@q";  // 56 pixels wide
  constexpr int kRefX = 100, kRefY = 60;
  auto reference = Screen();
  // This copy lies wholly on the screen, so each clipped drawing can be compared with it pixel by
  // pixel.
  reference->DrawText(14, 2, text, kRefX, kRefY);

  struct Case {
    int32_t x, y;
  };
  // Starting at kMax - 3, the end of the text lies beyond the 32-bit range; a sum that wrapped
  // round could bring it back onto the screen.
  for (const Case& c : {Case{-3, 50},  // left
                        {-20, 50},     // the first cells wholly off the left
                        {300, 50},     // right
                        {50, -5},      // top
                        {50, 193},     // bottom
                        {-3, -5},      // top left corner
                        {310, 195},    // bottom right corner
                        {-56, 50},     // just off the left
                        {320, 50},     // just off the right
                        {50, -14},     // just above
                        {50, 200},     // just below
                        {kMin, 50},
                        {kMax - 3, 50},
                        {50, kMin},
                        {50, kMax}}) {
    auto graphics = Screen();
    graphics->DrawText(14, 2, text, c.x, c.y);
    int visible = 0;
    for (int y = 0; y < Graphics::kHeight; ++y) {
      for (int x = 0; x < Graphics::kWidth; ++x) {
        // Needs 64 bits, since subtracting kMin overflows an int. For text at x = -3, screen
        // column 0 gives dx = 3 and is compared with reference column 103.
        const int64_t dx = int64_t{x} - c.x, dy = int64_t{y} - c.y;
        const bool inText = dx >= 0 && dx < 56 && dy >= 0 && dy < 14;
        const uint8_t expected =
            inText ? reference->Pixel(static_cast<int>(kRefX + dx), static_cast<int>(kRefY + dy))
                   : 0;
        ASSERT_EQ(graphics->Pixel(x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
        visible += inText;
      }
    }
    // At x = -56 the last text column is -1, just off the screen. This also guards the loop above
    // against passing with no text pixel compared.
    const bool onScreen = c.x > -56 && c.x < 320 && c.y > -14 && c.y < 200;
    EXPECT_EQ(visible > 0, onScreen) << c.x << "," << c.y;
  }
}

TEST(GraphicsSetPalette, TakesTheLowSixBitsOfTheGivenRangeOnly) {
  Graphics graphics;
  std::vector<uint8_t> palette(768);
  // The multiplier and offset set the two high bits in many bytes, so a missing mask shows. Byte
  // 30 is 402 cut to 146, of which the low six bits are 18.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 0xC0);
  graphics.SetPalette(palette, 10, 12);
  for (int k = 0; k < 256; ++k) {
    const bool given = k >= 10 && k <= 12;
    // The span is indexed by palette entry, not from the start of the range: entry 10 comes from
    // bytes 30 to 32.
    const Rgb expected = given ? Rgb{static_cast<uint8_t>(palette[3 * k] & 0x3F),
                                     static_cast<uint8_t>(palette[3 * k + 1] & 0x3F),
                                     static_cast<uint8_t>(palette[3 * k + 2] & 0x3F)}
                               : Rgb{};
    EXPECT_EQ(graphics.Palette()[k], expected) << k;
  }

  graphics.SetPalette(std::vector<uint8_t>{0xFF, 0x41, 0x3F}, 0, 255);
  EXPECT_EQ(graphics.Palette()[0], (Rgb{63, 1, 63}));
  // Entry 11 was set by the call above, so 0s here mean it was overwritten and not merely left
  // alone.
  EXPECT_EQ(graphics.Palette()[11], Rgb{});  // beyond a short palette: 0s
}

std::unique_ptr<Graphics> Pattern() {
  auto graphics = Screen();
  for (int y = 0; y < Graphics::kHeight; ++y) {
    // Neighbouring pixels differ by 3 along a row and by 7 down a column, modulo 251, so a block
    // shifted by one pixel cannot match.
    for (int x = 0; x < Graphics::kWidth; ++x) graphics->DrawPoint((x * 3 + y * 7) % 251, x, y);
  }
  return graphics;
}

TEST(GraphicsGetBlock, StoresWidthAndHeightLessOneThenTheRows) {
  auto graphics = Screen();
  const uint8_t colours[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      graphics->DrawPoint(colours[row][column], 50 + column, 40 + row);
    }
  }
  std::vector<uint8_t> buffer(12, 0xEE);
  graphics->GetBlock(50, 40, 52, 41, buffer);
  // Three columns and two rows are stored as the words 2 and 1, low byte first. The six pixels
  // follow, and the two bytes beyond them stay as they were.
  EXPECT_EQ(buffer, (std::vector<uint8_t>{2, 0, 1, 0, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
}

TEST(GraphicsGetBlock, WholeScreenHeaderWordsAreLittleEndian) {
  auto graphics = Pattern();
  std::vector<uint8_t> buffer(4 + 320 * 200);
  graphics->GetBlock(0, 0, 319, 199, buffer);
  // 319 is 0x013F, so this width needs both bytes of its word.
  EXPECT_EQ(buffer[0], 0x3F);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(buffer[2], 199);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_TRUE(std::equal(graphics->Pixels().begin(), graphics->Pixels().end(), buffer.begin() + 4));
}

TEST(GraphicsGetBlock, RoundTripsThroughPutBlock) {
  auto source = Pattern();
  std::vector<uint8_t> buffer(4 + 17 * 9);
  source->GetBlock(30, 40, 46, 48, buffer);
  auto target = Screen();
  target->PutBlock(200, 100, buffer);
  for (int y = 0; y < Graphics::kHeight; ++y) {
    for (int x = 0; x < Graphics::kWidth; ++x) {
      const bool inBlock = x >= 200 && x <= 216 && y >= 100 && y <= 108;
      // The block moved from (30, 40) to (200, 100), hence the 170 and 60.
      const uint8_t expected = inBlock ? source->Pixel(x - 170, y - 60) : 0;
      ASSERT_EQ(target->Pixel(x, y), expected) << x << ", " << y;
    }
  }
}

TEST(GraphicsGetBlock, RefusesRectanglesNotWhollyOnScreenOrReversed) {
  auto graphics = Pattern();
  struct Case {
    int32_t x1, y1, x2, y2;
  };
  // Unlike FillRectangle, GetBlock neither swaps reversed corners nor clips.
  for (const Case& c : {Case{-1, 10, 5, 12},
                        {315, 10, 320, 12},
                        {10, -1, 12, 5},
                        {10, 195, 12, 200},
                        {20, 10, 19, 12},  // x2 < x1
                        {10, 20, 12, 19},  // y2 < y1
                        {kMin, kMin, kMax, kMax}}) {
    std::vector<uint8_t> buffer(64, 0xEE);
    graphics->GetBlock(c.x1, c.y1, c.x2, c.y2, buffer);
    std::vector<uint8_t> expected(64, 0xEE);
    // A refusal zeroes the two header words and leaves the rest alone. A 1 x 1 block has the same
    // header, so a caller cannot recognise a refusal by it.
    expected[0] = expected[1] = expected[2] = expected[3] = 0;
    EXPECT_EQ(buffer, expected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST(GraphicsGetBlock, ABufferTooSmallIsAFaultAndStaysUntouched) {
  auto graphics = Pattern();
  struct Case {
    int32_t x1, y1, x2, y2;
    size_t size;
  };
  // The 10 x 10 rectangle needs 4 + 100 = 104 bytes, and a single pixel needs 5.
  for (const Case& c : {Case{0, 0, 9, 9, 103},  // one byte short
                        {0, 0, 0, 0, 4},
                        {-1, 0, 5, 5, 3}}) {  // even a refusal needs the two words
    std::vector<uint8_t> buffer(c.size, 0xEE);
    try {
      graphics->GetBlock(c.x1, c.y1, c.x2, c.y2, buffer);
      ADD_FAILURE() << "no fault for a buffer of " << c.size;
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kRunTime);
      EXPECT_EQ(fault.message, kIllegalFunctionCall);
      EXPECT_EQ(fault.where, "copying a pixel block");
    }
    // The size must be checked before the first write, or the header would already be changed when
    // the fault is thrown.
    EXPECT_EQ(buffer, std::vector<uint8_t>(c.size, 0xEE));
  }
  std::vector<uint8_t> exact(104);
  EXPECT_NO_THROW(graphics->GetBlock(0, 0, 9, 9, exact));
}

TEST(GraphicsPutBlock, ClipsAtEveryEdge) {
  // A 4 x 3 block of colours 1..12.
  std::vector<uint8_t> block = {3, 0, 2, 0};
  for (uint8_t colour = 1; colour <= 12; ++colour) block.push_back(colour);
  struct Case {
    int32_t x, y;
  };
  for (const Case& c : {Case{-2, 50},
                        {318, 50},
                        {50, -1},
                        {50, 198},
                        {-3, -2},
                        {317, 198},
                        {-4, 50},
                        {320, 50},
                        {50, -3},
                        {50, 200},
                        {kMin, kMin},
                        {kMax, kMax}}) {
    auto graphics = Screen();
    graphics->PutBlock(c.x, c.y, block);
    for (int y = 0; y < Graphics::kHeight; ++y) {
      for (int x = 0; x < Graphics::kWidth; ++x) {
        // At x = -2 screen column 0 has dx = 2 and must show colour 3: clipping skips the block's
        // hidden columns instead of moving its first one to the edge. The 64 bits keep the
        // subtraction of kMin from overflowing.
        const int64_t dx = int64_t{x} - c.x, dy = int64_t{y} - c.y;
        const bool inBlock = dx >= 0 && dx < 4 && dy >= 0 && dy < 3;
        const uint8_t expected = inBlock ? static_cast<uint8_t>(dy * 4 + dx + 1) : 0;
        ASSERT_EQ(graphics->Pixel(x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(GraphicsPutBlock, ReadsNoFurtherThanTheBlockGoes) {
  // The header claims 4 x 3, the span holds six pixels: one row and a half.
  const std::vector<uint8_t> storage = {3, 0, 2, 0, 1, 2, 3, 4, 5, 6, 99, 99};
  auto graphics = Screen();
  // Ten bytes are the header and six pixels. The two 99s lie just behind the span, so reading too
  // far would draw them, and the count below would notice.
  graphics->PutBlock(10, 10, std::span(storage).first(10));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(graphics->Pixel(10 + x, 10), x + 1);
  EXPECT_EQ(graphics->Pixel(10, 11), 5);
  EXPECT_EQ(graphics->Pixel(11, 11), 6);
  EXPECT_EQ(CountPixels(*graphics, 0), Graphics::kWidth * Graphics::kHeight - 6);

  auto untouched = Screen();
  // Three bytes do not even hold the two header words, so nothing may be drawn.
  untouched->PutBlock(10, 10, std::span(storage).first(3));
  EXPECT_EQ(CountPixels(*untouched, 0), Graphics::kWidth * Graphics::kHeight);
}

}  // namespace
}  // namespace torven::display
