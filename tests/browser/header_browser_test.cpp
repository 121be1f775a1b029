/*
 * Runs the header browser on made-up tables with scripted keys and checks the screen it leaves,
 * its decision and the frames it previews. Browse does one run: Headers fills the table,
 * FakeDisplay supplies the keys and notes waits and previews, and the tests read the console
 * afterwards. A page lists up to 15 frames from row 3 with the status line right below them, and
 * Up moves on to later frames, Down back to earlier ones.
 */
#include "browser/header_browser.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/fake_display.h"
#include "support/screen.h"

namespace torven::browser {
namespace {

using testing::Colours;
using testing::FakeDisplay;
using testing::kDown;
using testing::kEsc;
using testing::kF1;
using testing::kUp;
using testing::RowText;

/// Frame i has FMEID1 = -i, so a list row tells which frame it shows.
wax::FMEHEADER Headers(int count) {
  wax::FMEHEADER headers;
  for (int i = 1; i <= count; ++i) {
    headers.fme.push_back({-i, 0, 100 * i});
    // CELLREC holds DATASZE before COMP while the screen shows COMP first; the unlike values 30
    // and 1 make a swap of the two visible.
    headers.cell.push_back({static_cast<int16_t>(i), 2, 30, 1});
  }
  return headers;
}

// What a run leaves behind: the screen as last drawn, the decision, the number of waits for a key
// and the previewed frames in order.
struct Browsed {
  display::Console console;
  display::Graphics graphics;
  BrowserDecision decision = BrowserDecision::kQuit;
  int waits = 0;
  std::vector<int32_t> previews;
};

// `headerRows` rows in the table (frameCount unless given).
std::unique_ptr<Browsed> Browse(int frameCount, std::vector<std::string> keys,
                                std::string_view name = "SMALL.WAX", int headerRows = -1) {
  auto browsed = std::make_unique<Browsed>();
  FakeDisplay display(std::move(keys));
  // Starting in graphics mode gives SetUpScreen's check that it is off a meaning: the browser
  // itself must have left it.
  browsed->graphics.EnterGraphicsMode();
  browsed->decision =
      RunHeaderBrowser(browsed->console, browsed->graphics, display,
                       Headers(headerRows < 0 ? frameCount : headerRows), frameCount, name);
  browsed->waits = display.waits;
  browsed->previews = display.previews;
  return browsed;
}

/// The frame numbers in the list rows 3 .. 2 + rows.
std::vector<int> ListedFrames(const display::Console& console, int rows) {
  std::vector<int> frames;
  // stoi skips leading blanks and stops after the frame number; on an empty row it throws, so a
  // missing list row fails the test.
  for (int row = 3; row < 3 + rows; ++row) frames.push_back(std::stoi(RowText(console, row)));
  return frames;
}

// A last below first gives an empty list, as for the window "1 to 0" of a file without frames.
std::vector<int> Range(int first, int last) {
  std::vector<int> frames;
  for (int i = first; i <= last; ++i) frames.push_back(i);
  return frames;
}

TEST(HeaderBrowser, SetUpScreen) {
  auto b = Browse(40, {kEsc});
  const auto& console = b->console;
  EXPECT_FALSE(b->graphics.InGraphicsMode());
  EXPECT_EQ(RowText(console, 1), "TORVEN Varnu 95    SMALL.WAX");
  EXPECT_EQ(Colours(console, 1, 1), "11/5");
  EXPECT_EQ(Colours(console, 1, 20), "11/5");
  EXPECT_EQ(RowText(console, 2),
            "Frame#   FMEID1    FMEID2    FMENDX    SIZEX     SIZEY     COMP      DATASZE");
  EXPECT_EQ(Colours(console, 2, 70), "14/5");
  EXPECT_EQ(RowText(console, 19, 2),
            "F1 = WAX to PAC      ESC = Quit\x14\x14\x14\x14\x14\x14\x14\x18 = Scroll Next       "
            "\x19 = Scroll Last" +
                std::string(3, '\x14'));
  EXPECT_EQ(Colours(console, 19, 2), "2/0");
  EXPECT_EQ(Colours(console, 19, 40), "2/0");
  // The 78 fill characters take columns 2 to 79; columns 1 and 80 stay blank in the surrounding
  // 1/5.
  for (int row = 20; row <= 24; ++row) {
    EXPECT_EQ(RowText(console, row), " " + std::string(78, '\x14')) << row;
    EXPECT_EQ(Colours(console, row, 2), "0/0");
    EXPECT_EQ(Colours(console, row, 79), "0/0");
    EXPECT_EQ(Colours(console, row, 1), "1/5");
    EXPECT_EQ(Colours(console, row, 80), "1/5");
  }
  EXPECT_EQ(Colours(console, 25, 1), "1/5");
}

TEST(HeaderBrowser, ListRowsAndStatusLine) {
  auto b = Browse(40, {kEsc});
  EXPECT_EQ(RowText(b->console, 3),
            " 1       -1         0         100       1         2         1         30");
  EXPECT_EQ(Colours(b->console, 3, 1), "11/5");
  EXPECT_EQ(ListedFrames(b->console, 15), Range(1, 15));
  EXPECT_EQ(RowText(b->console, 18),
            std::string(19, ' ') + "Showing FMEHEADER: 1 to 15 of 40 FMEs");
  EXPECT_EQ(Colours(b->console, 18, 20), "14/5");
}

// The status line sits on row 3 plus the number of listed frames, so 3 frames put it on row 6 and
// 15 or more on row 18. The scroll legend appears from 16 frames on, when one page no longer holds
// them.
TEST(HeaderBrowser, PageSizesAndLegend) {
  struct Case {
    int frames;
    int statusRow;
    std::string status;
    bool legend;
    int headerRows = -1;
  };
  for (const Case& c : {Case{0, 3, "Showing FMEHEADER: 1 to 0 of 0 FMEs", false},
                        {3, 6, "Showing FMEHEADER: 1 to 3 of 3 FMEs", false},
                        {15, 18, "Showing FMEHEADER: 1 to 15 of 15 FMEs", false},
                        {16, 18, "Showing FMEHEADER: 1 to 15 of 16 FMEs", true},
                        // A count beyond the table's rows shows the rows there are.
                        {20, 6, "Showing FMEHEADER: 1 to 3 of 3 FMEs", false, 3}}) {
    auto b = Browse(c.frames, {kEsc}, "SMALL.WAX", c.headerRows);
    EXPECT_EQ(RowText(b->console, c.statusRow, 20), c.status) << c.frames;
    // The legend's first arrow is at column 40: 31 characters of key help from column 2, then 7
    // fill characters.
    EXPECT_EQ(b->console.At(19, 40).code == 0x18, c.legend) << c.frames;
    // Rows a short list leaves free down to row 18 must be blank; with the status line on row 18
    // there are none to check.
    for (int row = c.statusRow + 1; row <= 18; ++row) {
      EXPECT_EQ(RowText(b->console, row), "") << c.frames << " row " << row;
      EXPECT_EQ(Colours(b->console, row, 1), "1/5");
    }
  }
}

// With 40 frames the last window starts at 40 - 14 = 26, so Down from frame 1 wraps to 26 to 40
// and Up from there returns to 1 to 15. Up to 15 frames fit in one window, which then never moves.
TEST(HeaderBrowser, ArrowsMoveOneFrameAndWrapRound) {
  struct Case {
    int frames;
    std::vector<std::string> keys;
    int first;
    int last;
  };
  for (const Case& c : {Case{16, {kUp}, 2, 16},
                        {16, {kUp, kUp}, 1, 15},
                        {16, {kDown}, 2, 16},
                        {40, {kDown}, 26, 40},
                        {40, {kDown, kUp}, 1, 15},
                        {40, {kUp, kUp, kUp, kDown}, 3, 17},
                        {15, {kUp}, 1, 15},
                        {15, {kDown}, 1, 15},
                        {3, {kUp, kDown, kDown}, 1, 3},
                        {0, {kUp, kDown}, 1, 0},
                        {40, {"\r", "a", kUp}, 2, 16}}) {
    std::vector<std::string> keys = c.keys;
    keys.push_back(kEsc);
    auto b = Browse(c.frames, keys);
    int rows = c.last - c.first + 1;
    EXPECT_EQ(ListedFrames(b->console, rows), Range(c.first, c.last)) << c.frames;
    EXPECT_EQ(RowText(b->console, rows + 3, 20), "Showing FMEHEADER: " + std::to_string(c.first) +
                                                     " to " + std::to_string(c.last) + " of " +
                                                     std::to_string(c.frames) + " FMEs")
        << c.frames;
    // One wait for each key, the closing ESC included: ignored keys are still taken one at a time.
    EXPECT_EQ(b->waits, static_cast<int>(keys.size()));
  }
}

TEST(HeaderBrowser, ThePreviewShowsAFrameOfTheWindowBeforeEveryKey) {
  struct Case {
    int frames;
    std::vector<std::string> keys;
    std::vector<int32_t> previews;  // one before each key
  };
  // 28 is the least count whose window edges pass every frame: its 14 windows have top rows 1 to
  // 14 and bottom rows 15 to 28. With 20 frames the edges are only 1 to 6 and 15 to 20, so 7 to 14
  // would be missed and the preview steps instead.
  const std::vector<std::string> upTo28(13, kUp);
  std::vector<int32_t> bottomRows = {1};
  for (int32_t last = 16; last <= 28; ++last) bottomRows.push_back(last);
  std::vector<int32_t> andWrapped = bottomRows;
  andWrapped.push_back(15);
  // In the case of 20 frames and 18 Ups, the window has 6 positions and is back at 1 to 15 after
  // the 18th. The step from 18 would give 19, which lies outside it, so the preview is held at 15.
  for (const Case& c : {
           // The window moves: Up shows the new bottom row, Down the new top row, also where
           // the window wraps round.
           Case{28, upTo28, bottomRows},
           {28, {kUp, kUp, kDown, kDown, kDown}, {1, 16, 17, 2, 1, 14}},
           {40, {kDown, kDown, kUp}, {1, 26, 25, 40}},
           // Every Up the same way: frames 15 to 28, the first page's bottom row after the wrap.
           {28, std::vector<std::string>(14, kUp), andWrapped},
           // All frames in the window: Up and Down step through them, wrapping round.
           {10, {kUp, kUp, kDown, kDown, kDown}, {1, 2, 3, 2, 1, 10}},
           {1, {kUp, kDown}, {1, 1, 1}},
           // Too few frames for the edges to pass them all: stepping, kept in the window.
           {16, {kUp, kUp, kUp}, {1, 2, 3, 4}},
           {20, {kDown, kDown}, {1, 20, 19}},
           {20,
            std::vector<std::string>(18, kUp),
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 15}},
           // Other keys leave it; none after F1.
           {40, {"\r", "a", kUp, kF1}, {1, 1, 1, 16}},
       }) {
    std::vector<std::string> keys = c.keys;
    // F1 ends a run by itself, other lists need ESC. The preview before that ESC is why the
    // expected lists are one longer than their arrow keys.
    if (keys.back() != kF1) keys.push_back(kEsc);
    EXPECT_EQ(Browse(c.frames, keys)->previews, c.previews) << c.frames << " frames";
  }
  EXPECT_TRUE(Browse(0, {kUp, kEsc})->previews.empty()) << "no frame to preview";
}

TEST(HeaderBrowser, EveryFrameCanBePreviewedAndThePreviewIsAlwaysInTheWindow) {
  // These counts lie on both sides of the two changes in behaviour, at 15 to 16 and at 27 to 28
  // frames. Three presses per frame take the window round more than once, which leaves time for
  // frames that holding the preview in the window skips on one round.
  for (int frames : {2, 10, 15, 16, 20, 27, 28, 29, 40}) {
    std::set<int32_t> both;
    for (const std::string& key : {kUp, kDown}) {
      std::vector<std::string> keys(static_cast<size_t>(3 * frames), key);
      keys.push_back(kEsc);
      FakeDisplay display(keys);
      display::Console console;
      display::Graphics graphics;
      std::set<int32_t> previewed;
      // Checked during the run, at the moment of each preview, so the status line must already
      // tell the moved window by then.
      display.onPreview = [&](int32_t frame) {
        // The window as its status line tells it.
        std::istringstream status(RowText(console, std::min(frames, 15) + 3, 39));
        // The text begins at column 39, after the 19 characters of "Showing FMEHEADER: " from
        // column 20, and so reads like "2 to 16 of 40". If no numbers can be read, the zeros make
        // the check below fail.
        int first = 0, last = 0;
        std::string to;
        status >> first >> to >> last;
        EXPECT_TRUE(frame >= first && frame <= last)
            << frames << " frames: " << frame << " previewed beside " << first << " to " << last;
        previewed.insert(frame);
      };
      RunHeaderBrowser(console, graphics, display, Headers(frames), frames, "A.WAX");
      // From 28 frames on, one key shows only one edge of the window: with 40, Up previews 1 and
      // 15 to 40, Down 1 to 26. Only both together cover the file.
      if (frames < 28) {
        EXPECT_EQ(previewed.size(), static_cast<size_t>(frames)) << frames << " frames, one key";
      }
      both.insert(previewed.begin(), previewed.end());
    }
    EXPECT_EQ(both.size(), static_cast<size_t>(frames)) << frames << " frames";
  }
}

TEST(HeaderBrowser, ABurstOfKeysPreviewsBeforeEachOne) {
  std::vector<std::string> keys(500, kUp);
  keys.push_back(kDown);
  keys.push_back(kF1);
  auto b = Browse(6000, keys);
  ASSERT_EQ(b->previews.size(), 502u) << "one before each key, none after F1";
  // After 500 Ups the window is 501 to 515 and its bottom row is previewed; Down makes it 500 to
  // 514 and previews the top row. Keys that were merged or dropped would change these numbers.
  EXPECT_EQ(b->previews[500], 515);
  EXPECT_EQ(b->previews[501], 500);
  EXPECT_EQ(ListedFrames(b->console, 1), std::vector<int>{500});
}

TEST(HeaderBrowser, DecisionsAndTheEndOfInput) {
  // The first deciding key ends the run, so the F1 after ESC has no effect, nor the ESC after F1
  // below.
  EXPECT_EQ(Browse(3, {kEsc, kF1})->decision, BrowserDecision::kQuit);
  EXPECT_EQ(Browse(3, {kUp, kF1, kEsc})->decision, BrowserDecision::kConvert);
  // No key can come any more: taken as ESC rather than waiting for ever.
  auto ended = Browse(3, {kUp});
  EXPECT_EQ(ended->decision, BrowserDecision::kQuit);
  // One wait brought Up, the second found no key left.
  EXPECT_EQ(ended->waits, 2);
}

TEST(HeaderBrowser, LongNameIsCoveredByTheHeadings) {
  std::string name61(61, 'N');
  // The name starts at column 20, so 61 characters just reach column 80. One of 80 cannot follow
  // the title, and as the headings hold no L, any L on row 2 would be a remnant of it.
  EXPECT_EQ(RowText(Browse(3, {kEsc}, name61)->console, 1, 20), name61);
  auto b = Browse(3, {kEsc}, std::string(80, 'L'));
  EXPECT_EQ(RowText(b->console, 1), "TORVEN Varnu 95");
  EXPECT_EQ(RowText(b->console, 2).find('L'), std::string::npos);
}

TEST(HeaderBrowser, OverWideValueWrapsItsRow) {
  wax::FMEHEADER headers = Headers(2);
  headers.fme[0].FMENDX = 123456789;  // runs past column 39, so SIZEX starts a new line
  display::Console console;
  display::Graphics graphics;
  FakeDisplay display({kEsc});
  RunHeaderBrowser(console, graphics, display, headers, 2, "W.WAX");
  // The nine digits fill columns 31 to 39. Frame 1 now takes rows 3 and 4 and pushes frame 2 to
  // row 5, where the status line for two frames is written from column 20.
  EXPECT_EQ(RowText(console, 3), " 1       -1         0         123456789");
  EXPECT_EQ(RowText(console, 4), std::string(39, ' ') + " 1         2         1         30");
  EXPECT_EQ(RowText(console, 5).substr(0, 2), " 2");  // the status line covers the rest
}

}  // namespace
}  // namespace torven::browser
