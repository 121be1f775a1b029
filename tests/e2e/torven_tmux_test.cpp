// torven itself in a real terminal (a tmux pane): a person's keys, the screens with their colours,
// the final screen left in the terminal, the exit status, and no processor used while waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/numbers.h"
#include "e2e/tmux.h"
#include "support/run_program.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

const std::string kFirstPage = "Showing FMEHEADER: 1 to 15 of 28 FMEs";

TEST(TorvenInATerminal, BrowsesConvertsAndLeavesTheSummary) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
  TmuxSession session(run.Command());
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();

  std::string screen = session.Capture(true);
  EXPECT_NE(screen.find("\x1b[96m\x1b[45mTORVEN Varnu 95"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[93mFrame#"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[32m\x1b[40mF1 = WAX to PAC"), std::string::npos) << screen;
  EXPECT_NE(session.Capture().find("\xe2\x86\x91 = Scroll Next"), std::string::npos);

  session.SendKeys({"Down"});
  ASSERT_TRUE(session.WaitForText("Showing FMEHEADER: 14 to 28 of 28 FMEs")) << session.Capture();
  session.SendKeys({"Up"});
  ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
  session.SendKeys({"Up"});
  ASSERT_TRUE(session.WaitForText("Showing FMEHEADER: 2 to 16 of 28 FMEs")) << session.Capture();

  session.SendKeys({"F1"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  screen = session.Capture();
  EXPECT_NE(screen.find("TORVEN Varnu 95\n 4 frames were rejected.   Sizex or sizey too large for "
                        "DRAVIK\n 1 PAC files created 24 total frames saved"),
            std::string::npos)
      << screen;
  EXPECT_NE(session.Capture(true).find("\x1b[32m"), std::string::npos);
  EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"1.PAC", "DEMO.WAX", "RAREDEV.PAL", "pid"}));
  ExpectNormalMode(session);
}

TEST(TorvenInATerminal, TermsWithoutADescriptionOrColoursStillShowTheBrowser) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* term;
    bool colours;
    const char* note;  // on standard error after the end
  };
  const Case cases[] = {
      {"torven-none", true,
       "torven: TERM=torven-none has no description here; shown as xterm-256color."},
      {"vt100", false, nullptr},
  };
  for (const Case& c : cases) {
    TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
    TmuxSession session(run.Command(std::string("TERM=") + c.term));
    ASSERT_TRUE(session.WaitForText(kFirstPage)) << c.term << "\n" << session.Capture();
    std::string screen = session.Capture();
    EXPECT_NE(screen.find("F1 = WAX to PAC      ESC = Quit"), std::string::npos) << screen;
    // Without colours the black band's cells are blanks, as invisible as they are in colour.
    if (!c.colours) {
      EXPECT_EQ(screen.find("\xc2\xb6"), std::string::npos) << c.term << "\n" << screen;
    } else {
      EXPECT_NE(session.Capture(true).find("\x1b[32m\x1b[40mF1 = WAX to PAC"), std::string::npos);
    }
    session.SendKeys({"Escape"});
    ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
    screen = session.Capture();
    EXPECT_NE(screen.find(" 0 PAC files created 0 total frames saved"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("$<"), std::string::npos) << c.term << ": an unexpanded delay\n"
                                                    << screen;
    if (!c.colours) {
      EXPECT_EQ(screen.find("\xc2\xb6"), std::string::npos) << c.term;
    }
    if (c.note != nullptr) {
      EXPECT_NE(screen.find(c.note), std::string::npos) << screen;
    }
    ExpectNormalMode(session);
  }
}

// Waiting for a key uses no processor time; ESC quits with the summary, Ctrl-C at once with 130.
// Either way nothing is written.
TEST(TorvenInATerminal, WaitsForAKeyAndEnds) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* key;
    int exitStatus;
    std::string text;  // on the last screen, or (after a stop by a signal) nowhere on it
    bool shown;
  };
  for (const Case& c : {Case{"Escape", 0, " 0 PAC files created 0 total frames saved", true},
                        Case{"C-c", 130, kFirstPage, false}}) {
    SCOPED_TRACE(c.key);
    TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
    TmuxSession session(run.Command());
    ASSERT_TRUE(session.WaitForText(kFirstPage)) << session.Capture();
    const std::string pid = run.Pid();
    long before = ProcessorTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LE(ProcessorTicks(pid) - before, 1) << "clock ticks used while waiting for a key";

    session.SendKeys({c.key});
    ASSERT_EQ(session.WaitForExit(), c.exitStatus) << session.Capture();
    EXPECT_EQ(session.Capture().find(c.text) != std::string::npos, c.shown) << session.Capture();
    EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"DEMO.WAX", "RAREDEV.PAL", "pid"}));
    ExpectNormalMode(session);
  }
}

// Keys typed on the terminal while the screens go to a file: standard error says so before the
// browser waits, and at the end which PAC files were written.
TEST(TorvenInATerminal, KeysFromTheTerminalWithOutputRedirectedAreExplained) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(waxgen::BuildWax(waxgen::DemoWax()));
  TmuxSession session("(cd '" + run.dir.path().string() + "' && exec \"" +
                      ProgramPath("torven").string() + "\" demo.wax > out.txt 2> err.txt)");
  const std::string note =
      "torven: keys are read from the terminal (F1 converts, ESC quits); the screen goes to "
      "standard output at the end\n";
  const auto text = [&](const std::string& name) {
    const std::vector<uint8_t> bytes = std::filesystem::exists(run.dir.path() / name)
                                           ? run.dir.Read(name)
                                           : std::vector<uint8_t>{};
    return std::string(bytes.begin(), bytes.end());
  };
  const double deadline = NowSeconds() + 10;
  while (text("err.txt") != note && NowSeconds() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(text("err.txt"), note);
  session.SendKeys({"F1"});
  ASSERT_EQ(session.WaitForExit(), 0) << session.Capture();
  EXPECT_EQ(text("err.txt"), note +
                                 "torven: 4 frames rejected: 2 too large for DRAVIK, 2 with a "
                                 "positive FMEID1\ntorven: wrote 1.PAC\n");
  EXPECT_NE(text("out.txt").find(" 1 PAC files created 24 total frames saved"), std::string::npos)
      << text("out.txt");
  ExpectNormalMode(session);
}

/// A one-frame file whose coded cell cannot be read: its second column starts far past the data,
/// so the first column's runs reach past the end of what was read.
std::vector<uint8_t> WaxWithABrokenCell() {
  waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
  std::vector<uint8_t> wax =
      waxgen::BuildWax(waxgen::SimpleWax({{picture, waxgen::CellCoding::kCoded}}));
  const wax::WaxContents contents = wax::ReadWax(wax, "X");
  const size_t table = static_cast<size_t>(contents.headers.fme[0].FMENDX) + 24;
  waxgen::PokeS32(wax, table + 4, LoadS32(&wax[table]) + 1000);
  return wax;
}

TEST(TorvenInATerminal, AFaultShowsWhereAndWaitsForAKey) {
  SKIP_WITHOUT_TMUX();
  TorvenRun run(WaxWithABrokenCell());
  TmuxSession session(run.Command());
  ASSERT_TRUE(session.WaitForText("Showing FMEHEADER:")) << session.Capture();
  session.SendKeys({"F1"});
  ASSERT_TRUE(session.WaitForText("Hit any key to return to system")) << session.Capture();
  EXPECT_NE(session.Capture().find("Illegal function call while decoding frame 1"),
            std::string::npos)
      << session.Capture();
  EXPECT_FALSE(session.WaitForExit(0.3).has_value());
  session.SendKeys({"x"});
  ASSERT_EQ(session.WaitForExit(), 2) << session.Capture();
  EXPECT_NE(session.Capture().find("Hit any key to return to system"), std::string::npos);
  EXPECT_EQ(run.dir.Names(), (std::vector<std::string>{"DEMO.WAX", "RAREDEV.PAL", "pid"}));
  ExpectNormalMode(session);
}

}  // namespace
}  // namespace torven::testing
