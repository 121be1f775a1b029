// The graphics screen in a terminal, through the probe in a tmux pane: black from its first byte
// and all around the picture, and drawn again at once for a new size when the window changes
// while nothing but "is a picture due?" is asked (as during a conversion).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/tmux.h"
#include "support/run_program.h"

namespace torven::testing {
namespace {

const std::string kRed = "48;2;255;0;0m";  // the probe picture's top left quarter

// The probe in truecolor, held until Go() (so that a recording starts first).
std::string ProbeCommand() {
  return TmuxSession::AfterGo("TERM=xterm-256color LANG=C.UTF-8 COLORTERM=truecolor '" +
                              TestProgramPath("terminal_probe").string() + "' pid");
}

// The recording once nothing more has come for a while: what the terminal was sent so far.
std::string Settled(const TmuxSession& session, const std::string& name) {
  std::string bytes = session.ReadFile(name);
  for (int quiet = 0; quiet < 3;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = session.ReadFile(name);
    quiet = now.size() == bytes.size() ? quiet + 1 : 0;
    bytes = std::move(now);
  }
  return bytes;
}

// The number of rows of the pane that show some of the picture's red.
int RedRows(const TmuxSession& session) {
  const std::string screen = session.Capture(true);
  int rows = 0;
  for (size_t start = 0; start < screen.size();) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    if (screen.substr(start, end - start).find(kRed) != std::string::npos) ++rows;
    start = end + 1;
  }
  return rows;
}

// The blanks written from the cursor placement `at` on, after its SGR sequences.
size_t BlanksAfter(const std::string& bytes, const std::string& at, std::string* sgr) {
  size_t i = bytes.find(at);
  if (i == std::string::npos) return 0;
  i += at.size();
  while (bytes.compare(i, 2, "\x1b[") == 0) {
    const size_t end = bytes.find('m', i);
    if (end == std::string::npos) return 0;
    *sgr += bytes.substr(i, end + 1 - i);
    i = end + 1;
  }
  size_t blanks = 0;
  while (i + blanks < bytes.size() && bytes[i + blanks] == ' ') ++blanks;
  return blanks;
}

TEST(GraphicsScreenTest, IsBlackFromItsFirstByteAndAllAroundThePicture) {
  SKIP_WITHOUT_TMUX();
  constexpr int kColumns = 100, kRows = 30;  // wider than the picture, which keeps its aspect
  TmuxSession session(ProbeCommand(), kColumns, kRows);
  session.Record("output");
  session.Go();
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  const size_t textScreen = Settled(session, "output").size();
  session.SendKeys({"g"});
  ASSERT_TRUE(session.WaitForText(kRed, 10, true)) << session.Capture(true);
  const std::string graphics = Settled(session, "output").substr(textScreen);

  // No erasing (which shows the terminal's own background): the first bytes paint every cell.
  for (const char* erase : {"\x1b[2J", "\x1b[J", "\x1b[K", "\x1b[0J"})
    EXPECT_EQ(graphics.find(erase), std::string::npos) << "an erase before or in the picture";
  EXPECT_EQ(graphics.rfind("\x1b[1;1H", 0), 0u) << graphics.substr(0, 40);
  for (int row = 1; row <= kRows; ++row) {
    std::string sgr;
    EXPECT_GE(BlanksAfter(graphics, "\x1b[" + std::to_string(row) + ";1H", &sgr), kColumns - 1u)
        << "row " << row;
    EXPECT_NE(sgr.find("0;0;0"), std::string::npos) << "row " << row << ": " << sgr;
  }
}

TEST(GraphicsScreenTest, AResizeDrawsThePictureAgainAtOnceForTheNewSize) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(ProbeCommand());
  session.Go();
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  session.SendKeys({"c"});
  ASSERT_TRUE(session.WaitForText(kRed, 10, true)) << session.Capture(true);
  // 80 x 25 cells: the picture is 80 x 25, its top half red on the left.
  EXPECT_LE(RedRows(session), 13);

  session.Resize(120, 40);  // 120 x 37 cells of picture
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RedRows(session) < 18 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(RedRows(session), 18) << session.Capture(true);
  session.SendKeys({"x"});
  ASSERT_TRUE(session.WaitForText("picture closed by 120")) << session.Capture();
}

}  // namespace
}  // namespace torven::testing
