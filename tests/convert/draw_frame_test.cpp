/*
 * Draws hand-made cells with DrawFrame and compares the screen pixels that are not colour 0 with
 * expected ones. CellFile lays out the bytes, CodedBody puts the column entries before the run
 * data, Draw makes the call, and DrawnPixels reads the screen back as a map. The tests share one
 * rule of coordinates: column c, counted from 1, and row k, counted from 0 at the bottom, land at
 * x = originX + c and y = originY + SIZEY - k. The caption overwrites part of the screen, so its
 * rows are left out of the cell tests and get a test of their own.
 */
#include "convert/draw_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"

namespace torven::convert {
namespace {

// The cell sits after some unrelated bytes, so a wrong offset shows.
constexpr int32_t kCellOffset = 40;

using Pixels = std::map<std::pair<int, int>, int>;

// A WAX file whose cell at kCellOffset has `body` from its offset 24 on.
std::vector<uint8_t> CellFile(const std::vector<uint8_t>& body) {
  // The filler is 0xEE before the cell and 0xDD in its first 24 bytes. Neither is 0, so pixels
  // read from the wrong place show up as unexpected colours. The sizes reach DrawFrame through its
  // CELLREC argument, so these 24 bytes need not agree with them.
  std::vector<uint8_t> bytes(kCellOffset + 24 + body.size(), 0xEE);
  std::fill_n(bytes.begin() + kCellOffset, 24, 0xDD);
  std::copy(body.begin(), body.end(), bytes.begin() + kCellOffset + 24);
  return bytes;
}

// Body of a coded cell: one 32-bit entry per column, then the run data. A data byte below 0x80
// announces that many literal pixels; one from 0x80 up skips as many rows as its low seven bits
// say. SIZEX has to equal the number of entries, or the data would be looked for at the wrong
// byte.
std::vector<uint8_t> CodedBody(const std::vector<int32_t>& entries,
                               const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body;
  for (int32_t entry : entries) AppendS32(body, entry);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// The caption's rows, y 185 to 198.
bool InCaptionRows(int y) {
  return y >= 185 && y <= 198;
}

// Every pixel that is not colour 0, outside the caption's rows unless `withCaption`.
Pixels DrawnPixels(const display::Graphics& graphics, bool withCaption = false) {
  // A pixel drawn in colour 0 looks the same as an untouched one, so test data must use other
  // colours for whatever it wants to see.
  Pixels drawn;
  for (int y = 0; y < display::Graphics::kHeight; ++y) {
    if (!withCaption && InCaptionRows(y)) continue;
    for (int x = 0; x < display::Graphics::kWidth; ++x) {
      if (graphics.Pixel(x, y) != 0) drawn[{x, y}] = graphics.Pixel(x, y);
    }
  }
  return drawn;
}

struct Drawn {
  FrameOrigin origin;
  Pixels pixels;
};

// Each call gets a fresh screen, so pixels cannot carry over from one case to the next. Cell
// pixels that fall in the caption's rows are missing from the result.
Drawn Draw(const std::vector<uint8_t>& wax, const wax::CELLREC& cell) {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  wax::FMEREC fme{0, 0, kCellOffset};
  FrameOrigin origin = DrawFrame(graphics, wax, fme, cell, 1, 1, 1);
  return {origin, DrawnPixels(graphics)};
}

TEST(DrawFrame, OriginCentresWithHalvesToEven) {
  struct Case {
    int16_t size;
    int32_t originX;
    int32_t originY;
  };
  // Half the size is rounded and taken from the centre (160, 100). Size 61 gives 30.5, which goes
  // to the even 30 and x 130; 63 gives 31.5, which goes to 32 and x 128. So 63, 64 and 65 share
  // one origin.
  for (const Case& c : {Case{1, 160, 100},
                        {3, 158, 98},
                        {61, 130, 70},
                        {63, 128, 68},
                        {64, 128, 68},
                        {65, 128, 68},
                        {97, 112, 52},
                        {99, 110, 50},
                        {0, 160, 100}}) {
    const std::vector<uint8_t> wax = CellFile({});
    FrameOrigin origin = Draw(wax, {c.size, c.size, 0, 0}).origin;
    EXPECT_EQ(origin.originX, c.originX) << c.size;
    EXPECT_EQ(origin.originY, c.originY) << c.size;
  }
}

TEST(DrawFrame, PlainCellGoesColumnByColumnBottomUp) {
  std::vector<uint8_t> data(64 * 64);
  // Colours run from 1 to 255 and start over, so no byte is 0 and all 4096 pixels are counted.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 255 + 1);
  const std::vector<uint8_t> wax = CellFile(data);
  Pixels drawn = Draw(wax, {64, 64, 0, 0}).pixels;

  // The size is checked first because operator[] below would add a missing key. With the origin at
  // (128, 68), the bottom row is y 68 + 64 = 132. Byte 63 ends the first column at the top, and
  // byte 64 starts the next one at the bottom.
  EXPECT_EQ(drawn.size(), 64u * 64u);
  EXPECT_EQ(drawn.begin()->first, std::make_pair(129, 69));
  EXPECT_EQ(drawn.rbegin()->first, std::make_pair(192, 132));
  EXPECT_EQ(drawn[std::make_pair(129, 132)], data[0]);
  EXPECT_EQ(drawn[std::make_pair(129, 69)], data[63]);
  EXPECT_EQ(drawn[std::make_pair(130, 132)], data[64]);
  EXPECT_EQ(drawn[std::make_pair(192, 69)], data[4095]);
}

TEST(DrawFrame, SmallPlainCells) {
  struct Case {
    int16_t sizeX;
    int16_t sizeY;
    Pixels expected;
    // Used by the cases that give no bytes of their own. A 1 x 1 cell then has five bytes left
    // over, which must not be drawn.
    std::vector<uint8_t> cell = {1, 2, 3, 4, 5, 6};
  };
  // The same bytes 1, 2, 3 go right along y 101 in the 3 x 1 cell and up from y 101 to 99 in the 1
  // x 3 cell, which tells the two directions apart.
  for (const Case& c : {
           Case{3, 1, {{{159, 101}, 1}, {{160, 101}, 2}, {{161, 101}, 3}}},
           Case{1, 1, {{{161, 101}, 1}}},
           Case{1, 3, {{{161, 101}, 1}, {{161, 100}, 2}, {{161, 99}, 3}}},
           Case{0, 5, {}},
           Case{5, 0, {}},
           // Past the end of the file the cell reads as colour 0, which is not drawn.
           Case{2, 2, {{{160, 101}, 7}, {{160, 100}, 8}}, {7, 8}},
       }) {
    const std::vector<uint8_t> wax = CellFile(c.cell);
    EXPECT_EQ(Draw(wax, {c.sizeX, c.sizeY, 0, 0}).pixels, c.expected)
        << c.sizeX << " x " << c.sizeY << " from " << c.cell.size() << " bytes";
  }
}

// One expected pixel of a coded cell: column c, row k (from the bottom), colour.
struct Point {
  int column;
  int row;
  int colour;
};

std::vector<uint8_t> Repeat(uint8_t value, int count) {
  return std::vector<uint8_t>(static_cast<size_t>(count), value);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DrawFrame, CodedCellRuns) {
  // The longest literal run one byte can announce; pixel i belongs on row i - 1.
  std::vector<uint8_t> literal127 = {0x7F};
  for (int i = 1; i <= 127; ++i) literal127.push_back(static_cast<uint8_t>(i));
  std::vector<Point> rows127;
  for (int i = 1; i <= 127; ++i) rows127.push_back({1, i - 1, i});
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

  // 400 columns of 300 rows, centred at (-40, -50): each column skips 50 rows, draws rows 50 and
  // 51, skips to row 100 and draws it; of columns 40 to 359 only rows 51 (the screen's bottom
  // line) and 100 land on the screen.
  std::vector<int32_t> wideEntries;
  std::vector<uint8_t> wideData;
  std::vector<Point> widePoints;
  for (int c = 1; c <= 400; ++c) {
    const auto colour = static_cast<uint8_t>(c % 250 + 1);
    // Taken before the insert, so it is where this column's data begins: 0, 7, 14 and so on. The
    // 2800 bytes in all still fit a 16-bit DATASZE.
    wideEntries.push_back(static_cast<int32_t>(wideData.size()));
    // 0xB2 skips 50 rows, 0x02 draws rows 50 and 51, 0xB0 skips 48 more from row 52 to row 100,
    // and 0x01 draws there.
    wideData.insert(wideData.end(), {0xB2, 0x02, colour, colour, 0xB0, 0x01, colour});
    for (int row : {50, 51, 100}) widePoints.push_back({c, row, colour});
  }

  struct Case {
    const char* name;
    int16_t sizeY;
    std::vector<int32_t> entries;
    std::vector<uint8_t> data;
    std::vector<Point> expected;
    int16_t dataSize = -1;  // DATASZE when it says more than the data the file holds
  };
  // Column n starts at data position 1 + entry n - entry 1 and takes runs until it reaches the
  // next column's start, or the end of the data for the last column. Entries -10 and -7 give
  // starts 1 and 4. In the overlong run case column 2 still starts at 3, inside the pixels of
  // column 1: it reads 0x82 and 0x83 as skips of 2 and 3, so 0x44 lands on row 5. The 300 skips of
  // 127 reach row 38100, more than a signed 16-bit row could hold.
  const std::vector<Case> cases = {
      {"skip three, then two literal pixels",
       5,
       {0},
       {0x83, 0x02, 0x11, 0x12},
       {{1, 3, 0x11}, {1, 4, 0x12}}},
      {"0x00 is an empty literal run", 5, {0}, {0x00, 0x01, 0x21}, {{1, 0, 0x21}}},
      {"0x80 skips nothing", 5, {0}, {0x80, 0x01, 0x21}, {{1, 0, 0x21}}},
      {"0xFF skips 127 rows", 99, {0}, {0xFF, 0x01, 0x21}, {{1, 127, 0x21}}},
      {"0x7F takes 127 literal pixels", 99, {0}, literal127, rows127},
      {"only the differences of the entries count",
       5,
       {-10, -7},
       {0x02, 5, 6, 0x01, 7},
       {{1, 0, 5}, {1, 1, 6}, {2, 0, 7}}},
      {"equal column starts draw nothing before the last column",
       5,
       {5, 5, 5},
       {0x01, 0x44},
       {{3, 0, 0x44}}},
      {"a literal run passing the limit is drawn whole",
       9,
       {0, 2},
       {0x03, 0x81, 0x82, 0x83, 0x01, 0x44},
       {{1, 0, 0x81}, {1, 1, 0x82}, {1, 2, 0x83}, {2, 5, 0x44}}},
      {"a column taller than SIZEY draws above the frame",
       2,
       {0},
       {0x04, 1, 2, 3, 4},
       {{1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {1, 3, 4}}},
      {"rows far above the screen are dropped",
       10,
       {0},
       Concat(Repeat(0xFF, 300), {0x01, 0x77}),
       {}},
      {"column starts wrap in 32 bits", 5, {kMax, kMin}, {0x80, 0x01, 0x33}, {{2, 0, 0x33}}},
      {"a start just past the data at or beyond its limit draws nothing",
       5,
       {0, 3, 1},
       {0x02, 0x01, 0x55},
       {{1, 0, 0x01}, {1, 1, 0x55}, {3, 0, 0x55}}},
      {"data past the end of the file are empty runs", 4, {0}, {0x01, 0x66}, {{1, 0, 0x66}}, 6},
      {"a frame larger than the screen is clipped at its edges", 300, wideEntries, wideData,
       widePoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sizeX = static_cast<int16_t>(c.entries.size());
    const std::vector<uint8_t> wax = CellFile(CodedBody(c.entries, c.data));
    // The default -1 means that DATASZE follows the data. In the case that sets 6 with two bytes
    // in the file, the other four read as 0x00, which are empty runs.
    const auto dataSize = c.dataSize >= 0 ? c.dataSize : static_cast<int16_t>(c.data.size());
    Drawn drawn = Draw(wax, {sizeX, c.sizeY, dataSize, 1});
    Pixels expected;
    for (const Point& p : c.expected) {
      const int x = drawn.origin.originX + p.column;
      const int y = drawn.origin.originY + c.sizeY - p.row;
      // Expected points are dropped where DrawnPixels cannot report them. In the wide case y is
      // 250 - row, so row 50 falls on 200, just below the screen, and row 51 on 199.
      if (x >= 0 && x < display::Graphics::kWidth && y >= 0 && y < display::Graphics::kHeight &&
          !InCaptionRows(y)) {
        expected[{x, y}] = p.colour;
      }
    }
    EXPECT_EQ(drawn.pixels, expected);
  }
}

TEST(DrawFrame, FaultsNameTheFrame) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    wax::CELLREC cell;
    std::vector<uint8_t> body;
    Pixels kept = {};  // the points drawn before the fault; no caption follows it
  };
  // 200 x 200 is 40000, or -25536 in 16 bits. Entries 10 and 5 start column 2 at 1 + 5 - 10 = -4,
  // and kMax - kMin wraps to -1, which gives start 0. Entries 0, 3, 9 start column 2 at 4, past
  // three bytes of data, and its limit of 10 makes it read there; with a limit at or below its
  // start it would draw nothing. In the last case 0x23 is not drawn although it is present, so a
  // run must be checked whole before its first pixel.
  const std::vector<Case> cases = {
      {"plain byte count negative as a 16-bit product", {200, 200, 0, 0}, {}},
      {"coded DATASZE negative", {1, 5, -1, 1}, CodedBody({0}, {})},
      {"column start below 1", {2, 5, 1, 1}, CodedBody({10, 5}, {0x80})},
      {"column start wrapping to 0", {2, 5, 1, 1}, CodedBody({kMin, kMax}, {0x80})},
      {"literal run past the data", {1, 5, 3, 1}, CodedBody({0}, {0x05, 1, 2})},
      {"column starting past the data before the next start",
       {3, 5, 3, 1},
       CodedBody({0, 3, 9}, {0x80, 0x80, 0x80})},
      {"a fault in column 2 after column 1 was drawn",
       {3, 5, 3, 1},
       CodedBody({0, 3, 9}, {0x01, 0x21, 0x80}),
       {{{159, 103}, 0x21}}},
      {"a literal run past the data after one within it",
       {1, 5, 4, 1},
       CodedBody({0}, {0x01, 0x22, 0x02, 0x23}),
       {{{161, 103}, 0x22}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> wax = CellFile(c.body);
    display::Graphics graphics;
    graphics.EnterGraphicsMode();
    try {
      // Frame number 12 differs from the slot and the count, both 1, so the fault text shows which
      // argument it names.
      DrawFrame(graphics, wax, {0, 0, kCellOffset}, c.cell, 12, 1, 1);
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kRunTime);
      EXPECT_EQ(fault.message, kIllegalFunctionCall);
      EXPECT_EQ(fault.where, "decoding frame 12");
    }
    // The caption's rows are read too, so a caption written before the fault would fail here.
    EXPECT_EQ(DrawnPixels(graphics, true), c.kept);
  }
}

TEST(DrawFrame, CaptionCoversItsCellsOnly) {
  struct Case {
    int16_t slot;
    int32_t fileFrameCount;
    const char* text;
  };
  for (const Case& c : {Case{3, 12, "Frame 3 of 12  "}, Case{10, 32, "Frame 10 of 32  "}}) {
    SCOPED_TRACE(c.text);
    display::Graphics graphics;
    graphics.EnterGraphicsMode();
    // Colour 7 under and around the caption shows which pixels the caption replaces, its
    // background included.
    graphics.FillRectangle(7, 90, 180, 260, 199);
    // Copied after the fill, so both screens start alike. The 0 x 0 cell below adds no pixels,
    // which leaves the caption as the one change to compare.
    display::Graphics expected = graphics;
    expected.DrawText(15, 0, c.text, 100, 185);

    const std::vector<uint8_t> wax = CellFile({});
    // The frame number is 1 in both cases, while the text must show the slot, 3 or 10.
    DrawFrame(graphics, wax, {0, 0, kCellOffset}, {0, 0, 0, 0}, 1, c.slot, c.fileFrameCount);
    EXPECT_TRUE(
        std::equal(graphics.Pixels().begin(), graphics.Pixels().end(), expected.Pixels().begin()));

    // Characters are 8 pixels wide and the two trailing spaces count: 15 characters end at x 219,
    // 16 at x 227.
    int right = 100 + 8 * static_cast<int>(std::string_view(c.text).size()) - 1;
    for (int y = 180; y < 200; ++y) {
      for (int x = 90; x <= 260; ++x) {
        bool inCaption = x >= 100 && x <= right && y >= 185 && y <= 198;
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report up to 3420 of
        // them.
        ASSERT_EQ(graphics.Pixel(x, y) == 7, !inCaption) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace torven::convert
