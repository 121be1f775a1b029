/*
 * Checks where a frame's preview goes on the screen, which bytes draw it and when the presenter
 * writes it. Play acts as a tiny terminal that turns the bytes back into cells, so the tests can
 * compare text and colours by position. The presenter tests follow one path: Fit sets the room,
 * Want names the frame, the maker given to Use builds it, and repeated Poll calls bring the
 * finished bytes to the writer. Kitty pictures are checked by searching the bytes instead, since
 * Play knows only cells.
 */
#include "terminal/detail/preview_presenter.h"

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
  // A cell written twice is held once, so the map's size counts distinct cells; one written
  // outside the area raises it above columns times rows.
  std::map<std::pair<int, int>, std::pair<std::string, std::string>> cells;
  bool savedAndRestored = false;

  std::string Text(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c) {
      auto it = cells.find({row, c});
      // A cell that was never written shows as ?, to tell it from a written blank.
      text += it == cells.end() ? "?" : it->second.first;
    }
    return text;
  }
};

// Understands cursor positions (H) and attributes (m), and skips two-byte escapes. Other bytes are
// glyphs for the cell at the cursor, which then moves right and never wraps, so the bytes must
// position the cursor for each new row.
Written Play(const std::string& bytes) {
  Written out;
  // The escape and the digit are separate literals because the digit would otherwise be read as
  // part of the hex number.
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
      const std::string parameters = bytes.substr(i + 2, end - i - 2);
      if (bytes[end] == 'H') {
        // From 5;82 the row is 5, as stoi stops at the semicolon, and the column is what follows
        // it.
        row = std::stoi(parameters);
        column = std::stoi(parameters.substr(parameters.find(';') + 1));
      } else {
        // Each attribute sequence replaces the one before it whole, which fits previews whose
        // sequences begin with the reset 0, as the expected strings do.
        sgr = parameters;
      }
      i = end + 1;
      continue;
    }
    // A byte with its high bit set is taken as the start of a three-byte UTF-8 character, which
    // the half block e2 96 80 is.
    const size_t length = (static_cast<unsigned char>(bytes[i]) & 0x80) != 0 ? 3 : 1;
    out.cells[{row, column++}] = {bytes.substr(i, length), sgr};
    i += length;
  }
  return out;
}

// A palette where colour k is (k, 0, 63 - k) for k < 64.
std::vector<uint8_t> Palette() {
  // Colours from 64 on stay black.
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
  // Pixels run from 1 to 60 and start over, so neighbours in a row differ and each pixel falls in
  // the coloured part of the palette.
  for (int i = 0; i < width * height; ++i) frame.pixels.push_back(static_cast<uint8_t>(i % 60 + 1));
  frame.palette = Palette();
  return frame;
}

// An area is given as row, column, columns and rows. To the right it starts at column 82, so a
// window 120 wide leaves 39 columns; below it starts at row 27, so a window 60 high leaves 33
// rows, with its last row kept free.
TEST(PreviewArea, TheRoomThatShowsTheLargerPicture) {
  const PictureSetup cells;
  const PictureSetup sixel{PictureKind::kSixel, 6, 13};
  const PictureSetup kitty{PictureKind::kKitty, 10, 20};
  const PreviewArea none;
  struct Case {
    int columns, rows;
    const PictureSetup& pixels;
    PreviewArea area;
  };
  // Case is spelled out on the first element only, which is enough to give the braced list its
  // type.
  for (const Case& c : {
           Case{80, 25, cells, none},
           {79, 60, cells, none},
           {200, 24, cells, none},
           {88, 25, cells, none},  // 7 columns are too few
           {90, 25, cells, {1, 82, 9, 24}},
           {80, 30, cells, {27, 1, 80, 3}},  // text alone
           // On the right a 99 x 99 frame is scaled down to 1/3, below to 1/5, although the
           // room below is the larger from 40 rows on: one row more moves nothing.
           {120, 39, cells, {1, 82, 39, 38}},
           {120, 40, cells, {1, 82, 39, 39}},
           {120, 41, cells, {1, 82, 39, 40}},
           {100, 30, cells, {1, 82, 19, 29}},  // three rows below: no picture
           {150, 45, cells, {1, 82, 69, 44}},
           {200, 40, cells, {1, 82, 119, 39}},
           // Below where a frame is larger there.
           {90, 60, cells, {27, 1, 90, 33}},
           {100, 60, cells, {27, 1, 100, 33}},
           {120, 80, cells, {27, 1, 120, 53}},
           // Real pixels wherever the screen fits, before cells; alike on both sides: right.
           {150, 45, sixel, {1, 82, 69, 44}},
           {160, 50, sixel, {1, 82, 79, 49}},
           {120, 40, sixel, {1, 82, 39, 39}},  // no room for pixels: as cells
           {100, 70, sixel, {27, 1, 100, 43}},
           {300, 80, sixel, {1, 82, 219, 79}},
           {200, 90, sixel, {27, 1, 200, 63}},
           {150, 45, kitty, {1, 82, 69, 44}},
       }) {
    EXPECT_EQ(PreviewAreaFor(c.columns, c.rows, c.pixels), c.area)
        << c.columns << " x " << c.rows << " with cells of " << c.pixels.cellWidth << " x "
        << c.pixels.cellHeight;
  }
}

// The 24-bit colour of test palette colour k.
std::string Rgb(int k) {
  // Scales 0 to 63 up to 0 to 255, with the 31 rounding to the nearest: k = 1 gives 4;0;251.
  return std::to_string((k * 255 + 31) / 63) + ";0;" + std::to_string(((63 - k) * 255 + 31) / 63);
}

TEST(PreviewCells, NumberVerdictAndThePictureAtTheLargestWholeScale) {
  // Four lines of text leave 5 of the 9 rows, that is 10 half rows; with 10 columns the 2 x 2
  // frame fits at scale 5 both ways.
  const PreviewArea area{1, 82, 10, 9};
  const display::FramePreview frame = Frame(7, 2, 2);
  const Written cells = Play(PreviewCells(frame, area, ColourDepth::kTrueColour, true));
  EXPECT_TRUE(cells.savedAndRestored);
  ASSERT_EQ(cells.cells.size(), 90u) << "every cell of the area, none outside it";
  EXPECT_EQ(cells.Text(1, 82, 10), "Frame 7   ");
  EXPECT_EQ(cells.Text(2, 82, 10), "converts  ");
  // The size line broken between words; five rows of half cells are left: scale 5.
  EXPECT_EQ(cells.Text(3, 82, 10), "2 x 2,    ");
  EXPECT_EQ(cells.Text(4, 82, 10), "scale 5   ");
  for (int row = 5; row <= 9; ++row) {
    // Row 7 holds half rows 4 and 5, so its upper half shows frame row 0 and its lower half frame
    // row 1. It is the only row here whose cells need two colours.
    const int y = (row - 5) * 2 / 5;  // the frame row of the row's upper half
    for (int column = 82; column < 92; ++column) {
      const auto& [glyph, sgr] = cells.cells.at({row, column});
      const int x = (column - 82) / 5;
      const int upper = frame.pixels[static_cast<size_t>(y * 2 + x)];
      const int lower = frame.pixels[static_cast<size_t>(((row - 5) * 2 + 1) / 5 * 2 + x)];
      // One colour needs only a blank on that background. Two need the upper half block, with the
      // foreground for the upper half and the background for the lower.
      if (upper == lower) {
        EXPECT_EQ(glyph, " ");
        EXPECT_EQ(sgr, "0;48;2;" + Rgb(lower)) << row << "," << column;
      } else {
        EXPECT_EQ(glyph, "\xe2\x96\x80");
        EXPECT_EQ(sgr, "0;48;2;" + Rgb(lower) + ";38;2;" + Rgb(upper)) << row << "," << column;
      }
    }
  }
}

TEST(PreviewCells, TheRoomIsBlackAroundTheTextAndThePicture) {
  // Covers rows 27 to 36. Three lines of text leave 7 rows, or 14 half rows, so the 3 x 3 frame
  // gets scale 4 and takes 12 columns and the 6 rows from 30 to 35.
  const PreviewArea area{27, 1, 30, 10};
  const display::FramePreview frame = Frame(1, 3, 3);
  for (ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::k256, ColourDepth::k8}) {
    const Written cells = Play(PreviewCells(frame, area, depth, true));
    ASSERT_EQ(cells.cells.size(), 300u);
    // Text grey on black; the 3 x 3 frame at scale 4 in the top left of the rows below; the
    // rest black blanks, never the terminal's own background.
    for (const auto& [where, cell] : cells.cells) {
      const auto& [row, column] = where;
      if (row <= 29) {
        EXPECT_EQ(cell.second, "0;37;40") << row << "," << column;
      } else if (column > 12 || row > 35) {
        EXPECT_EQ(cell, std::make_pair(std::string(" "), std::string("0;40")))
            << row << "," << column;
      } else {
        // With eight colours a background is a short code from 40 on; the deeper ones use the 48
        // form with more parameters.
        EXPECT_NE(cell.second.find(depth == ColourDepth::k8 ? ";4" : ";48;"), std::string::npos)
            << row << "," << column << ": " << cell.second;
      }
    }
  }
  // A blanked room has the text's grey on black, not the bare black that surrounds a picture.
  const Written blank = Play(BlankArea(area));
  ASSERT_EQ(blank.cells.size(), 300u);
  for (const auto& [where, cell] : blank.cells) EXPECT_EQ(cell.second, "0;37;40");
}

TEST(PreviewCells, TheTextIsBrokenBetweenWordsToFitTheRoom) {
  // A frame without pixels leaves only text to show; the fault then follows the verdict where a
  // size line would stand.
  display::FramePreview faulty = Frame(12, 0, 0);
  faulty.verdict = "rejects: SIZEX is above 99";
  faulty.fault = "Illegal function call while decoding frame 12";
  struct Case {
    display::FramePreview frame;
    PreviewArea area;
    std::vector<std::string> lines;  // the first rows
  };
  // In the first case 24 pixels do not fit 19 columns, hence 1/2; in the second 300 pixels in 40
  // columns need 1/8, as 1/7 would still take 42.
  for (const Case& c : {
           // The demo's first frame beside the browser of a 100 x 30 window.
           Case{Frame(1, 24, 48),
                {1, 82, 19, 29},
                {"Frame 1", "converts", "24 x 48, scaled", "down to 1/2"}},
           {Frame(3, 300, 10),
            {27, 1, 40, 10},
            {"Frame 3", "converts", "300 x 10, scaled down to 1/8"}},
           {faulty,
            {1, 82, 20, 8},
            {"Frame 12", "rejects: SIZEX is", "above 99", "Illegal function", "call while decoding",
             "frame 12", "", ""}},
           {Frame(12345, 0, 5), {1, 82, 8, 5}, {"Frame", "12345", "converts", "no", "pixels"}},
       }) {
    const Written cells = Play(PreviewCells(c.frame, c.area, ColourDepth::k16, true));
    EXPECT_EQ(cells.cells.size(), static_cast<size_t>(c.area.columns * c.area.rows));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string& line = c.lines[i];
      // The expected line is padded to the room's width, so stray characters after the text fail
      // the check too.
      EXPECT_EQ(cells.Text(c.area.row + static_cast<int>(i), c.area.column, c.area.columns),
                line + std::string(static_cast<size_t>(c.area.columns) - line.size(), ' '))
          << "frame " << c.frame.number << ", row " << i;
    }
  }
}

// A presenter writing into `written`, with a maker that takes `cost` a preview.
struct Presented {
  explicit Presented(std::chrono::milliseconds cost = std::chrono::milliseconds(5))
      : presenter(ColourDepth::k256, true,
                  [this](std::string_view bytes) { written.emplace_back(bytes); }) {
    presenter.Use([this, cost](int32_t number) {
      ++made;
      // The sleep stands for the time that decoding a frame takes.
      std::this_thread::sleep_for(cost);
      return Frame(number, 4, 4);
    });
  }
  // Polls until nothing is pending.
  void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a preview that never finishes into a failed check instead of a hang.
    while (presenter.Pending() && std::chrono::steady_clock::now() < deadline) {
      presenter.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(presenter.Pending());
  }
  // Both this and the count are declared before the presenter, so they are destroyed after it: its
  // writer and its maker use them. The count is atomic, so the maker may run on another thread
  // than the test's.
  std::vector<std::string> written;
  std::atomic<int> made{0};
  PreviewPresenter presenter;
};

TEST(PreviewPresenter, ABurstOfKeysEndsInTheLatestFrameWithoutQueueingPictures) {
  Presented p;
  p.presenter.Fit(120, 30);
  // At 5 ms each, 501 previews would take about 2.5 seconds. The loop does not wait for them, so
  // newer frames overtake the one being made.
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
  // The wish outlives the lack of room: the later Fit brings frame 4 without another Want.
  p.presenter.Want(4);
  p.Settle();
  EXPECT_TRUE(p.written.empty()) << "no room beside an 80 x 25 screen";

  p.presenter.Fit(120, 30);
  p.Settle();
  ASSERT_EQ(p.written.size(), 1u);
  EXPECT_EQ(Play(p.written.back()).cells.count({1, 82}), 1u);
  p.presenter.Poll();
  EXPECT_EQ(p.written.size(), 1u) << "the frame shown is not made again";

  p.presenter.Invalidate();
  p.Settle();
  EXPECT_EQ(p.written.size(), 2u);

  // The room moves from the right of the screen to below it, to 100 x 33 cells from row 27 on, and
  // the same frame is drawn there.
  p.presenter.Fit(100, 60);
  p.Settle();
  ASSERT_EQ(p.written.size(), 3u);
  EXPECT_EQ(Play(p.written.back()).Text(27, 1, 7), "Frame 4");

  // An empty maker ends the previews. The room is blanked within this call, as no Poll comes
  // before the check.
  p.presenter.Use({});
  ASSERT_EQ(p.written.size(), 4u);
  const Written blank = Play(p.written.back());
  EXPECT_EQ(blank.cells.size(), 100u * 33u);
  EXPECT_EQ(blank.Text(27, 1, 7), "       ");
  p.presenter.Want(5);
  p.Settle();
  EXPECT_EQ(p.written.size(), 4u) << "nothing after the previews ended";
}

TEST(PreviewPresenter, KittyPicturesTakeTurnsAndNoneStaysBehind) {
  // Frame 2 cannot be decoded: its preview is text alone.
  std::vector<std::string> written;
  PreviewPresenter presenter(ColourDepth::k256, true,
                             [&](std::string_view bytes) { written.emplace_back(bytes); });
  presenter.UsePixels({PictureKind::kKitty, 10, 20});
  presenter.Use([](int32_t number) {
    display::FramePreview frame = Frame(number, 4, 4);
    if (number == 2) frame.fault = "Illegal function call";
    return frame;
  });
  presenter.Fit(200, 60);
  const auto show = [&](int32_t frame) {
    presenter.Want(frame);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (presenter.Pending() && std::chrono::steady_clock::now() < deadline) {
      presenter.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A preview has been written once nothing is pending, so the last entry belongs to the frame
    // just wanted.
    return written.back();
  };
  const auto placed = [](const std::string& bytes, int image) {
    // The comma after the number keeps image 1 from matching 10.
    return bytes.find("a=T,f=100,i=" + std::to_string(image) + ",") != std::string::npos;
  };
  const auto deleted = [](const std::string& bytes, int image) {
    return bytes.find("a=d,d=I,i=" + std::to_string(image) + ",") != std::string::npos;
  };
  const int a = kKittyImages[0], b = kKittyImages[1];
  const std::string first = show(1);
  // The other image is deleted even though it was not placed before, as here with b.
  EXPECT_TRUE(placed(first, a) && deleted(first, b) && !placed(first, b));
  EXPECT_LT(first.find("i=" + std::to_string(a)), first.find("d=I,i=" + std::to_string(b)))
      << "placed before the other goes";
  const std::string third = show(3);
  EXPECT_TRUE(placed(third, b) && deleted(third, a) && !placed(third, a));
  const std::string faulty = show(2);
  EXPECT_TRUE(deleted(faulty, a) && deleted(faulty, b)) << "no picture over the fault's text";
  // Frame 4 goes to b just as frame 3 did: the text-only preview between them counts as a turn.
  EXPECT_TRUE(placed(show(4), b));

  // A resize to no room takes the picture away at once: no preview comes to replace it.
  const size_t before = written.size();
  presenter.Fit(80, 25);
  // No Poll has run since the resize, so Fit itself has to write the deletion.
  ASSERT_EQ(written.size(), before + 1);
  EXPECT_TRUE(deleted(written.back(), a) && deleted(written.back(), b));
  presenter.Stop();
}

}  // namespace
}  // namespace torven::terminal
