// The browser's preview in a real terminal (a tmux pane with room beside the 80 x 25 screen): a
// frame of the window drawn there, following the keys, gone after the summary, and off when asked.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

// Row `row` (1-based) of a captured pane from byte `column` (1-based) on; the rows compared are
// ASCII.
std::string RowOf(const std::string& pane, int row, int column) {
  std::istringstream lines(pane);
  std::string line;
  for (int i = 1; i <= row && std::getline(lines, line); ++i) {
  }
  return line.size() >= static_cast<size_t>(column) ? line.substr(static_cast<size_t>(column - 1))
                                                    : "";
}

std::string RowFrom(const TmuxSession& session, int row, int column) {
  return RowOf(session.Capture(), row, column);
}

// Waits until row `row` from `column` starts with the words of `text`.
bool WaitForRow(const TmuxSession& session, int row, int column, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string shown = RowFrom(session, row, column);
    // The text must fill the rest of the row or be followed by a space, so that "Frame 1" does not
    // match a row showing "Frame 14".
    if (shown == text || shown.starts_with(text + " ")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

const std::string kFirstPage = "Showing FMEHEADER: 1 to 15 of 28 FMEs";
// U+2580, the upper half block, in UTF-8.
const std::string kHalfBlock = "\xe2\x96\x80";

TEST(PreviewInATerminal, AFrameOfTheWindowBesideTheScreenFollowsTheKeysAndGoesWithTheSummary) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
  TmuxSession session(run.Command(), 120, 30);
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 1")) << session.Capture();
  EXPECT_TRUE(RowFrom(session, 2, 82).starts_with("converts")) << session.Capture();
  EXPECT_TRUE(RowFrom(session, 3, 82).starts_with("24 x 48, scale 1")) << session.Capture();
  EXPECT_NE(session.Capture().find(kHalfBlock), std::string::npos) << session.Capture();
  // The 80 x 25 screen beside it is unchanged.
  EXPECT_EQ(RowFrom(session, 1, 1).substr(0, 81),
            "TORVEN Varnu 95    DEMO.WAX" + std::string(54, ' '));

  // Waiting for a key with the preview drawn uses no processor.
  const std::string pid = run.Pid();
  const long before = ProcessorTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(ProcessorTicks(pid) - before, 1) << "clock ticks used while waiting for a key";

  // Up shows the frame it brought into view at the bottom.
  session.SendKeys({"Up"});
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 16")) << session.Capture();
  EXPECT_TRUE(session.WaitForText("Showing FMEHEADER: 2 to 16 of 28 FMEs")) << session.Capture();
  session.SendKeys({"Down", "Down"});
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 14")) << session.Capture();

  // A resize to a taller window puts the preview below the screen.
  session.Resize(100, 60);
  ASSERT_TRUE(WaitForRow(session, 27, 1, "Frame 14")) << session.Capture();
  EXPECT_EQ(RowFrom(session, 1, 82), "") << session.Capture();

  session.SendKeys({"F1"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find(" 1 PAC files created 24 total frames saved"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Frame "), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kHalfBlock), std::string::npos) << screen;
}

TEST(PreviewInATerminal, HeldKeysNeverQueuePicturesAndEscActsAtOnce) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
  TmuxSession session(run.Command(), 120, 30);
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 1")) << session.Capture();
  // 300 Up keys at once: the window goes round its 14 places to frames 7 to 21.
  session.SendKeys(std::vector<std::string>(300, "Up"));
  ASSERT_TRUE(session.WaitForText("Showing FMEHEADER: 7 to 21 of 28 FMEs")) << session.Capture();
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 21")) << session.Capture();
  session.SendKeys(std::vector<std::string>(300, "Down"));
  session.SendKeys({"Escape"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find(" 0 PAC files created 0 total frames saved"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Frame "), std::string::npos) << screen;
}

TEST(PreviewInATerminal, ARejectedLargeFrameSaysWhyAndIsScaledDown) {
  SKIP_WITHOUT_TMUX();
  // 150 is past the width limit of 99 that the preview must name; the pixel vector holds width *
  // height bytes, all of one colour.
  waxgen::Picture wide{150, 20, std::vector<uint8_t>(150 * 20, 9)};
  waxgen::Picture small{10, 10, std::vector<uint8_t>(100, 3)};
  TorvenRun run(
      waxgen::BuildWax(waxgen::SimpleWax({waxgen::Frame(wide, waxgen::CellCoding::kPlain),
                                          waxgen::Frame(small, waxgen::CellCoding::kCoded)})));
  TmuxSession session(run.Command(), 120, 30);
  ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 1")) << session.Capture();
  EXPECT_TRUE(RowFrom(session, 2, 82).starts_with("rejects: SIZEX is above 99"))
      << session.Capture();
  // At one column a pixel, a quarter of 150 fits the 39 columns from 82 on, while half of it, 75,
  // would not.
  EXPECT_TRUE(RowFrom(session, 3, 82).starts_with("150 x 20, scaled down to 1/4"))
      << session.Capture();
  session.SendKeys({"Escape"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
}

TEST(PreviewInATerminal, EveryFrameOfTheDemoAndOfATenFrameFileCanBePreviewed) {
  SKIP_WITHOUT_TMUX();
  // The demo's 28 frames: Up brings frames 16 to 28 into view at the bottom and wraps back to
  // the first page, whose bottom row is 15; Down brings 14 to 1 into view at the top.
  std::vector<std::pair<std::string, int>> steps;
  for (int frame = 16; frame <= 28; ++frame) steps.emplace_back("Up", frame);
  steps.emplace_back("Up", 15);
  for (int frame = 14; frame >= 1; --frame) steps.emplace_back("Down", frame);
  // Ten frames, all in the window: Up steps through them and round.
  std::vector<waxgen::WaxFrame> ten;
  for (int i = 1; i <= 10; ++i) {
    waxgen::Picture picture{
        i + 2, 12 - i,
        std::vector<uint8_t>(static_cast<size_t>((i + 2) * (12 - i)), static_cast<uint8_t>(i))};
    ten.push_back(
        waxgen::Frame(picture, i % 2 ? waxgen::CellCoding::kCoded : waxgen::CellCoding::kPlain));
  }
  std::vector<std::pair<std::string, int>> tenSteps;
  for (int frame = 2; frame <= 10; ++frame) tenSteps.emplace_back("Up", frame);
  tenSteps.emplace_back("Up", 1);
  tenSteps.emplace_back("Down", 10);

  struct Case {
    std::vector<uint8_t> wax;
    int frames;
    const std::vector<std::pair<std::string, int>>& steps;
  };
  for (const Case& c : {Case{waxgen::BuildWax(waxgen::DemoWax()), 28, steps},
                        Case{waxgen::BuildWax(waxgen::SimpleWax(ten)), 10, tenSteps}}) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames");
    TorvenRun run(c.wax);
    TmuxSession session(run.Command(), 120, 30);
    ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame 1")) << session.Capture();
    std::set<int> previewed = {1};
    for (const auto& [key, frame] : c.steps) {
      session.SendKeys({key});
      ASSERT_TRUE(WaitForRow(session, 1, 82, "Frame " + std::to_string(frame)))
          << key << " should preview frame " << frame << ":\n"
          << session.Capture();
      // The frame previewed is one of the list.
      ASSERT_NE(session.Capture().find("\n " + std::to_string(frame) + " "), std::string::npos)
          << session.Capture();
      previewed.insert(frame);
    }
    EXPECT_EQ(previewed.size(), static_cast<size_t>(c.frames));
    session.SendKeys({"Escape"});
    ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  }
}

TEST(PreviewInATerminal, TheRoomThatShowsTheLargerPictureAtEachWindowSize) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
  TmuxSession session(run.Command(), 120, 39);
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  struct Case {
    int columns, rows;
    bool right;
    std::vector<std::string> text;  // the preview's first rows
  };
  for (const Case& c : {
           Case{120, 39, true, {"Frame 1", "converts", "24 x 48, scale 1"}},
           {120, 40, true, {"Frame 1", "converts", "24 x 48, scale 1"}},
           {120, 41, true, {"Frame 1", "converts", "24 x 48, scale 1"}},
           {100, 30, true, {"Frame 1", "converts", "24 x 48, scaled", "down to 1/2"}},
           {150, 45, true, {"Frame 1", "converts", "24 x 48, scale 1"}},
           {100, 60, false, {"Frame 1", "converts", "24 x 48, scale 1"}},
       }) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    // Through a size without the preview, so that what shows next is drawn for this size; each
    // look takes the whole pane at once, as a redraw may be half done in a second look.
    session.Resize(80, 25);
    ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
    session.Resize(c.columns, c.rows);
    const int row = c.right ? 1 : 27, column = c.right ? 82 : 1;
    std::string pane;
    const auto rowOf = [&](int number, int from) { return RowOf(pane, number, from); };
    const auto shown = [&] {
      for (size_t i = 0; i < c.text.size(); ++i) {
        const std::string text = rowOf(row + static_cast<int>(i), column);
        if (text != c.text[i] && !text.starts_with(c.text[i] + " ")) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pane = session.Capture(), !shown() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(shown()) << pane;
    // Nothing in the other room, and the 80 x 25 screen as it was.
    EXPECT_EQ(rowOf(c.right ? 27 : 1, c.right ? 1 : 82), "") << pane;
    EXPECT_EQ(rowOf(1, 1).substr(0, 27), "TORVEN Varnu 95    DEMO.WAX") << pane;
    EXPECT_TRUE(rowOf(18, 1).starts_with(std::string(19, ' ') + kFirstPage)) << pane;
  }
  session.SendKeys({"Escape"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
}

TEST(PreviewInATerminal, OffWhenAskedAndWithoutRoom) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* environment;
    int columns, rows;
  };
  // The first case has room but turns the preview off; the second leaves it on in a pane that the
  // 80 x 25 screen fills.
  for (const Case& c : {Case{"TORVEN_PREVIEW=off", 120, 30}, Case{"", 80, 25}}) {
    SCOPED_TRACE(c.environment);
    TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
    TmuxSession session(run.Command(c.environment), c.columns, c.rows);
    ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
    // The moved list shows that the browser handles keys as usual without a preview.
    session.SendKeys({"Up"});
    ASSERT_TRUE(session.WaitForText("Showing FMEHEADER: 2 to 16 of 28 FMEs")) << session.Capture();
    // An absence cannot be waited for, so a preview drawn late gets this time to appear before the
    // checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(session.Capture().find("Frame "), std::string::npos) << session.Capture();
    EXPECT_EQ(session.Capture().find(kHalfBlock), std::string::npos) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  }
}

}  // namespace
}  // namespace torven::testing
