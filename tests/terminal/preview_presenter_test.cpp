/*
 * Tests the preview drawn next to or below the emulated screen: where it goes, which cells it
 * writes and when it is redrawn. Play interprets the escape sequences of the output into a map of
 * cells, so tests compare text and colours by position instead of raw bytes. Presented wraps a
 * PreviewPresenter with a slow frame maker and a list of its writes. Want and Fit set what is
 * shown and where, and Poll must be called repeatedly before a finished preview is written.
 */
#include "terminal/preview_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace torven::terminal {
namespace {

// The cells a preview's bytes write: glyph and SGR parameters by (row, column); also checks that
// the cursor is saved first and restored last.
struct Written {
  std::map<std::pair<int, int>, std::pair<std::string, std::string>> cells;
  bool savedAndRestored = false;

  // A cell that was not written reads as "?", so a gap differs from a written blank.
  std::string Text(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c) {
      auto it = cells.find({row, c});
      text += it == cells.end() ? "?" : it->second.first;
    }
    return text;
  }
};

// Understands just what the previews use: two-byte escapes, cursor positioning with H, colours
// with m, and glyphs, each of which moves one column to the right.
Written Play(const std::string& bytes) {
  Written out;
  // The literals are split because "\x1b7" would be read as one longer hex escape.
  out.savedAndRestored = bytes.starts_with(
                             "\x1b"
                             "7") &&
                         bytes.ends_with(
                             "\x1b"
                             "8");
  int row = 1, column = 1;
  std::string sgr;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\x1b') {
      if (bytes[i + 1] != '[') {
        i += 2;
        continue;
      }
      size_t end = bytes.find_first_of("Hm", i + 2);
      // For "\x1b[3;82H" this is "3;82": stoi stops at the semicolon for the row, and the part
      // after it gives the column.
      const std::string parameters = bytes.substr(i + 2, end - i - 2);
      if (bytes[end] == 'H') {
        row = std::stoi(parameters);
        column = std::stoi(parameters.substr(parameters.find(';') + 1));
      } else {
        // Replaces the earlier parameters instead of merging them, which fits sequences that begin
        // with the reset 0.
        sgr = parameters;
      }
      i = end + 1;
      continue;
    }
    // A byte with the high bit set is taken as the start of a three-byte UTF-8 glyph, such as the
    // half block E2 96 80.
    const size_t length = (static_cast<unsigned char>(bytes[i]) & 0x80) != 0 ? 3 : 1;
    out.cells[{row, column++}] = {bytes.substr(i, length), sgr};
    i += length;
  }
  return out;
}

// A palette where colour k is (k, 0, 63 - k) for k < 64.
std::vector<uint8_t> Palette() {
  std::vector<uint8_t> palette(768, 0);
  for (int k = 0; k < 64; ++k) {
    palette[3 * k] = static_cast<uint8_t>(k);
    palette[3 * k + 2] = static_cast<uint8_t>(63 - k);
  }
  return palette;
}

display::FramePreview Frame(int32_t number, int width, int height) {
  display::FramePreview frame;
  frame.number = number;
  frame.verdict = "converts";
  frame.width = width;
  frame.height = height;
  // Pixels run from 1 to 60 and repeat, staying within the 64 colours that Palette fills in. A 2 x
  // 2 frame holds 1, 2, 3, 4.
  for (int i = 0; i < width * height; ++i) frame.pixels.push_back(static_cast<uint8_t>(i % 60 + 1));
  frame.palette = Palette();
  return frame;
}

TEST(PreviewArea, BesideTheScreenWhereThereIsRoom) {
  struct Case {
    int columns, rows;
    PreviewArea area;
  };
  // An area is top row, left column, width and height. Beside the screen, 120 columns leave 120 -
  // 81 = 39, and the height is one less than the terminal's rows. Below it, 60 rows leave 60 - 27
  // = 33 from row 27 on, so the last row stays free there too.
  for (const Case& c : {Case{80, 25, {}},
                        {79, 60, {}},
                        {200, 24, {}},
                        {88, 25, {}},  // 7 columns are too few
                        {90, 25, {1, 82, 9, 24}},
                        {120, 30, {1, 82, 39, 29}},
                        {80, 30, {27, 1, 80, 3}},
                        {100, 60, {27, 1, 100, 33}},
                        {200, 40, {1, 82, 119, 39}}}) {
    EXPECT_EQ(PreviewAreaFor(c.columns, c.rows), c.area) << c.columns << " x " << c.rows;
  }
}

TEST(PreviewCells, NumberVerdictAndThePictureAtTheLargestWholeScale) {
  const PreviewArea area{1, 82, 10, 8};
  const display::FramePreview frame = Frame(7, 2, 2);
  const Written cells = Play(PreviewCells(frame, area, ColourDepth::kTrueColour, true));
  EXPECT_TRUE(cells.savedAndRestored);
  ASSERT_EQ(cells.cells.size(), 80u) << "every cell of the area, none outside it";
  EXPECT_EQ(cells.Text(1, 82, 10), "Frame 7   ");
  EXPECT_EQ(cells.Text(2, 82, 10), "converts  ");
  // Five rows of half cells are left: the 2 x 2 frame at scale 5.
  EXPECT_EQ(cells.Text(3, 82, 10), "2 x 2, sca");
  for (int row = 4; row <= 8; ++row) {
    // Five rows make ten half cells, five for each frame row. Row 6 holds half cells 4 and 5,
    // which belong to frame rows 0 and 1, so it is the one row whose halves differ.
    const int y = (row - 4) * 2 / 5;  // the frame row of the row's upper half
    for (int column = 82; column < 92; ++column) {
      const auto& [glyph, sgr] = cells.cells.at({row, column});
      const int x = (column - 82) / 5;
      const int upper = frame.pixels[static_cast<size_t>(y * 2 + x)];
      const int lower = frame.pixels[static_cast<size_t>(((row - 4) * 2 + 1) / 5 * 2 + x)];
      // Widens 6-bit intensities to 8 bits with rounding: colour 1 is (1, 0, 62) and becomes
      // "4;0;251".
      const auto rgb = [](int k) {
        return std::to_string((k * 255 + 31) / 63) + ";0;" +
               std::to_string(((63 - k) * 255 + 31) / 63);
      };
      // Equal halves need only a blank on a background colour. Otherwise the upper half block
      // shows the upper pixel as foreground and the lower one as background.
      if (upper == lower) {
        EXPECT_EQ(glyph, " ");
        EXPECT_EQ(sgr, "0;48;2;" + rgb(lower)) << row << "," << column;
      } else {
        EXPECT_EQ(glyph, "\xe2\x96\x80");
        EXPECT_EQ(sgr, "0;48;2;" + rgb(lower) + ";38;2;" + rgb(upper)) << row << "," << column;
      }
    }
  }
}

TEST(PreviewCells, ALargeFrameIsScaledDownAndAFaultIsShown) {
  const PreviewArea area{27, 1, 40, 10};
  // 300 pixels at 1/7 would need about 43 columns, more than the 40 available; 1/8 needs 38.
  const Written large = Play(PreviewCells(Frame(3, 300, 10), area, ColourDepth::k256, true));
  EXPECT_EQ(large.Text(29, 1, 30), "300 x 10, scaled down to 1/8  ");
  EXPECT_EQ(large.cells.size(), 400u);

  // With no pixels, the verdict and the fault take the rows instead, wrapped at word ends:
  // "rejects: SIZEX is above" has 23 characters, so "above" moves to the next row of 20.
  display::FramePreview faulty = Frame(12, 0, 0);
  faulty.verdict = "rejects: SIZEX is above 99";
  faulty.fault = "Illegal function call while decoding frame 12";
  const Written shown =
      Play(PreviewCells(faulty, PreviewArea{1, 82, 20, 8}, ColourDepth::k8, false));
  EXPECT_EQ(shown.Text(1, 82, 20), "Frame 12            ");
  EXPECT_EQ(shown.Text(2, 82, 20), "rejects: SIZEX is   ");
  EXPECT_EQ(shown.Text(3, 82, 20), "above 99            ");
  EXPECT_EQ(shown.Text(4, 82, 20), "Illegal function    ");
  EXPECT_EQ(shown.Text(5, 82, 20), "call while decoding ");
  EXPECT_EQ(shown.Text(6, 82, 20), "frame 12            ");
  EXPECT_EQ(shown.Text(7, 82, 20), std::string(20, ' '));
  EXPECT_EQ(Play(PreviewCells(Frame(1, 0, 5), area, ColourDepth::k16, true)).Text(28, 1, 9),
            "converts ");
  EXPECT_EQ(Play(PreviewCells(Frame(1, 0, 5), area, ColourDepth::k16, true)).Text(29, 1, 9),
            "no pixels");
}

// A presenter writing into `written`, with a maker that takes `cost` a preview.
struct Presented {
  explicit Presented(std::chrono::milliseconds cost = std::chrono::milliseconds(5))
      : presenter(ColourDepth::k256, true,
                  [this](std::string_view bytes) { written.emplace_back(bytes); }) {
    presenter.Use([this, cost](int32_t number) {
      ++made;
      std::this_thread::sleep_for(cost);
      return Frame(number, 4, 4);
    });
  }
  // Polls until nothing is pending.
  void Settle() {
    // The deadline turns a presenter that never finishes into a failed expectation instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (presenter.Pending() && std::chrono::steady_clock::now() < deadline) {
      presenter.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(presenter.Pending());
  }
  // The callbacks write to `written` and `made`, so both are declared before `presenter`: they are
  // built before it and destroyed after it.
  std::vector<std::string> written;
  std::atomic<int> made{0};
  PreviewPresenter presenter;
};

TEST(PreviewPresenter, ABurstOfKeysEndsInTheLatestFrameWithoutQueueingPictures) {
  Presented p;
  p.presenter.Fit(120, 30);
  // Keys arrive far faster than the 5 ms a preview takes. Making all 501 would need over 2.5
  // seconds, so the count below 100 shows that overtaken frames are skipped.
  for (int32_t top = 1; top <= 501; ++top) {
    p.presenter.Want(top);
    p.presenter.Poll();
  }
  p.Settle();
  ASSERT_EQ(p.written.size(), 1u) << "a preview overtaken by a key is never written";
  EXPECT_EQ(Play(p.written[0]).Text(1, 82, 10), "Frame 501 ");
  EXPECT_LT(p.made.load(), 100) << "only the latest frame is made next";
}

TEST(PreviewPresenter, DrawnAgainAfterAResizeOrAClearAndBlankedAtTheEnd) {
  Presented p(std::chrono::milliseconds(0));
  p.presenter.Fit(80, 25);
  p.presenter.Want(4);
  p.Settle();
  EXPECT_TRUE(p.written.empty()) << "no room beside an 80 x 25 screen";

  // The frame wanted while there was no room is remembered, so the resize alone draws it.
  p.presenter.Fit(120, 30);
  p.Settle();
  ASSERT_EQ(p.written.size(), 1u);
  EXPECT_EQ(Play(p.written.back()).cells.count({1, 82}), 1u);
  p.presenter.Poll();
  EXPECT_EQ(p.written.size(), 1u) << "the frame shown is not made again";

  // Forces a second write although frame and area are the same; the Poll before it wrote nothing.
  p.presenter.Invalidate();
  p.Settle();
  EXPECT_EQ(p.written.size(), 2u);

  p.presenter.Fit(100, 60);
  p.Settle();
  ASSERT_EQ(p.written.size(), 3u);
  EXPECT_EQ(Play(p.written.back()).Text(27, 1, 7), "Frame 4");

  // An empty maker ends the previews. The blanking is written within this call, with no Poll
  // needed, and covers the whole 100 x 33 area.
  p.presenter.Use({});
  ASSERT_EQ(p.written.size(), 4u);
  const Written blank = Play(p.written.back());
  EXPECT_EQ(blank.cells.size(), 100u * 33u);
  EXPECT_EQ(blank.Text(27, 1, 7), "       ");
  p.presenter.Want(5);
  p.Settle();
  EXPECT_EQ(p.written.size(), 4u) << "nothing after the previews ended";
}

}  // namespace
}  // namespace torven::terminal
