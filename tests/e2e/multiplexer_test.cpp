// torven and the probe inside terminal multiplexers (tmux, and GNU screen in a tmux pane): nothing
// is left in the pane's title or the window's hardstatus, the final screen stands on a clean
// screen, a stop by a signal leaves the shell's screen, the graphics screen is black from its first
// byte, and a resize draws the picture again at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/gnu_screen.h"
#include "e2e/tmux.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

#define SKIP_WITHOUT_SCREEN() \
  if (!ScreenSession::Available()) GTEST_SKIP() << "GNU screen is not installed"

const std::string kFirstPage = "Showing FMEHEADER: 1 to 15 of 28 FMEs";
const std::string kSummary = " 1 PAC files created 24 total frames saved";
// What the shell wrote before torven started, and must still be there after a stop.
const std::string kBefore = "before torven";

// The command, run in a scratch directory, that waits there for the file "go" (so that the demo
// files can be laid out and a recording start first), says kBefore and runs torven.
std::string TorvenCommand(const std::string& environment = "") {
  return "while [ ! -e go ]; do sleep 0.02; done; echo '" + kBefore + "'; " + environment +
         " LANG=C.UTF-8 '" + ProgramPath("torven").string() + "' demo.wax";
}

// Lays out the demo WAX file and palette in `dir` and lets the command go.
void Go(const ScratchDir& dir) {
  dir.Write("DEMO.WAX", waxgen::BuildWax(waxgen::DemoWax()));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  std::ofstream(dir.path() / "go");
}

// A glyph of the graphics screen's cells (block elements and the like, U+2580 to U+259F).
bool HasPictureGlyphs(const std::string& screen) {
  return screen.find("\xe2\x96") != std::string::npos;
}

TEST(TorvenInTmux, LeavesThePaneTitleAndSendsNoGraphicsQuery) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(TorvenCommand());
  session.Record("output");
  const std::string title = session.Format("#{pane_title}");
  Go(session.Dir());
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  // The black band under the legends is sent as blanks, not as its invisible glyphs.
  EXPECT_EQ(session.Capture().find("\xc2\xb6"), std::string::npos) << session.Capture();

  session.SendKeys({"F1"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  EXPECT_NE(session.Capture().find(kSummary), std::string::npos) << session.Capture();
  EXPECT_EQ(session.Format("#{pane_title}"), title);
  const std::string output = session.ReadFile("output");
  EXPECT_NE(output.find("FMEID1"), std::string::npos) << "the recording holds the run";
  EXPECT_EQ(output.find("\x1b_G"), std::string::npos) << "a graphics query or picture";
  EXPECT_EQ(output.find("\x1bP"), std::string::npos) << "a sixel picture";
}

TEST(TorvenInTmux, AStopBySignalLeavesTheShellsScreen) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(TorvenCommand());
  Go(session.Dir());
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  session.SendKeys({"C-c"});
  ASSERT_EQ(session.WaitForExit(), 130) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find(kBefore), std::string::npos) << screen;
  EXPECT_EQ(screen.find("FMEID1"), std::string::npos) << screen;
  EXPECT_EQ(session.Format("#{alternate_on}"), "0");
}

TEST(TorvenInGnuScreen, LeavesTheHardstatusAndTheSummaryOnACleanScreen) {
  SKIP_WITHOUT_SCREEN();
  ScreenSession session(TorvenCommand());
  const std::optional<std::string> hardstatus = session.Hardstatus(), title = session.Title();
  ASSERT_TRUE(hardstatus && title) << "screen does not answer";
  Go(session.Dir());
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  session.SendKeys({"F1"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  // The window's status is written as soon as torven ends; screen may still be drawing its last
  // bytes in the pane.
  EXPECT_TRUE(session.WaitForText(kSummary)) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_FALSE(HasPictureGlyphs(screen)) << screen;
  // A browser heading that standard error's report below the summary never names.
  EXPECT_EQ(screen.find("FMEID2"), std::string::npos) << screen;
  EXPECT_EQ(session.Hardstatus(), hardstatus);
  EXPECT_EQ(session.Title(), title);
}

TEST(TorvenInGnuScreen, AStopBySignalLeavesNoBrowserBehind) {
  SKIP_WITHOUT_SCREEN();
  ScreenSession session(TorvenCommand());
  Go(session.Dir());
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  session.SendKeys({"C-c"});
  ASSERT_EQ(session.WaitForExit(), 130) << session.Capture();
  // One screen only: what the shell had there is gone, but nothing of the browser is printed.
  EXPECT_TRUE(session.WaitForTextGone("FMEID1")) << session.Capture();
}

}  // namespace
}  // namespace torven::testing
