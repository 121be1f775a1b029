// The terminal presentation end to end: the probe program in a tmux pane (curses output and keys),
// and with its standard input and output redirected.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "support/run_program.h"

namespace torven::testing {
namespace {

// The probe under a terminal description, locale and colour depth, with its pid in "pid".
std::string Probe(const std::string& environment) {
  // The program's path is quoted for the shell but the environment is not, so it may be a list of
  // assignments or a command such as env -u TERM.
  return environment + " '" + TestProgramPath("terminal_probe").string() + "' pid";
}

const std::string kUtf8Xterm = "TERM=xterm-256color LANG=C.UTF-8 COLORTERM=truecolor";

TEST(TerminalE2eTest, ShowsTheConsoleReadsKeysShowsPicturesAndLeavesTheScreen) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(Probe(kUtf8Xterm));
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();

  std::string screen = session.Capture(true);
  EXPECT_NE(screen.find("Glyphs: \xc2\xb6 \xe2\x86\x91 \xe2\x86\x93"), std::string::npos);
  // Colour numbers follow the PC order while the escape sequences follow the ANSI one: 11 is
  // bright cyan, sent as 96, and 14 is bright yellow, sent as 93. Background 1, blue, becomes 44.
  EXPECT_NE(screen.find("\x1b[96m\x1b[45mTORVEN"), std::string::npos) << screen;  // 11 on 5
  EXPECT_NE(screen.find("\x1b[93m\x1b[44mGlyphs"), std::string::npos) << screen;  // 14 on 1

  session.SendKeys({"Up", "Down", "F1", "x", "Enter"});
  // Keys are numbered in the order they are read, so once the fifth line is there the four before
  // it can be checked in a single capture. Extended keys show as 0 and a scan code, Up as 0 72.
  ASSERT_TRUE(session.WaitForText("key 5: 13")) << session.Capture();
  screen = session.Capture();
  for (const char* line : {"key 1: 0 72", "key 2: 0 80", "key 3: 0 59", "key 4: 120"})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;

  session.SendKeys({"g"});
  // The picture is made of cell backgrounds, so the wait has to search the capture that keeps the
  // colour sequences; plain text would show nothing of it.
  ASSERT_TRUE(session.WaitForText("\x1b[48;2;255;0;0m", 10, true)) << session.Capture(true);
  screen = session.Capture(true);
  EXPECT_NE(screen.find("48;2;0;255;0m"), std::string::npos);  // the green rectangle beside it
  EXPECT_NE(screen.find("48;2;0;0;255m"), std::string::npos);  // the blue rectangle below
  // The picture takes the place of the console's text rather than lying beside it.
  EXPECT_EQ(screen.find("TORVEN"), std::string::npos);

  // The first Escape is used up by the picture. The wait after it makes sure the console is back
  // before the second one, which ends the probe.
  session.SendKeys({"Escape"});  // closes the picture
  ASSERT_TRUE(session.WaitForText("picture closed by 27")) << session.Capture();
  EXPECT_EQ(session.Capture(true).find("48;2;255;0;0m"), std::string::npos);

  session.SendKeys({"Escape"});
  ASSERT_EQ(session.WaitForExit(), 0);
  // By now the probe has ended, so this is the text it left on the normal screen, still in its
  // colours.
  screen = session.Capture(true);
  EXPECT_NE(screen.find("TORVEN terminal probe"), std::string::npos) << screen;
  EXPECT_NE(screen.find("bye"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[96m\x1b[45mTORVEN"), std::string::npos) << screen;
  ExpectNormalMode(session);
}

TEST(TerminalE2eTest, EightColoursShowBrightAsBoldAndPlainLocalesShowStandIns) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(Probe("TERM=screen LANG=C"));
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  std::string screen = session.Capture(true);
  // With eight colours there is no 96: bright cyan is sent as bold, 1, with plain cyan, 36.
  EXPECT_NE(screen.find("\x1b[1m\x1b[36m\x1b[45mTORVEN"), std::string::npos) << screen;
  // These two bytes are the UTF-8 paragraph sign, which the C locale cannot be relied on to show.
  EXPECT_EQ(screen.find("\xc2\xb6"), std::string::npos) << screen;

  session.SendKeys({"g"});
  ASSERT_TRUE(session.WaitForText("\x1b[41m ", 10, true)) << session.Capture(true);
  // Here q closes the picture, which leaves the Escape to end the probe; if q were ignored, Escape
  // would merely close the picture and the wait for the exit would fail.
  session.SendKeys({"q", "Escape"});
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_NE(session.Capture().find("bye"), std::string::npos);
  ExpectNormalMode(session);
}

TEST(TerminalE2eTest, TerminalsWithoutAnAlternateScreenOrCursorMovesKeepTheLastText) {
  SKIP_WITHOUT_TMUX();
  // The common tail of both notices; the cases put the reason, a dumb or an unset TERM, in front
  // of it.
  const std::string kNotice =
      "; the last one is printed at the end.\n"
      "Keys still work: Up and Down scroll, F1 converts, ESC quits.\n";
  struct Case {
    std::string environment;
    std::string notice;  // on standard error at the start
  };
  // An empty notice means that the final text must start at the very top of the pane. The last
  // case uses env -u because an assignment could make TERM empty but not unset.
  const Case cases[] = {
      {"TERM=linux LANG=C.UTF-8", ""},
      {"TERM=dumb LANG=C.UTF-8", "torven: TERM=dumb cannot show the screens" + kNotice},
      {"env -u TERM LANG=C.UTF-8", "torven: TERM is unset: no screens are shown" + kNotice},
  };
  for (const Case& c : cases) {
    TmuxSession session(Probe(c.environment));
    // A dumb terminal shows nothing until the end: wait until the probe reads keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    session.SendKeys({"Up", "Escape"});
    ASSERT_EQ(session.WaitForExit(), 0) << c.environment;
    // Without an alternate screen the terminal is cleared: only the final text is left.
    EXPECT_TRUE(session.Capture().starts_with(c.notice +
                                              "TORVEN terminal probe\nGlyphs: \xc2\xb6 "
                                              "\xe2\x86\x91 \xe2\x86\x93\n################\n"
                                              "key 1: 0 72\nkey 2: 27\nbye\n"))
        << c.environment << "\n"
        << session.Capture();
    ExpectNormalMode(session);
  }
}

TEST(TerminalE2eTest, CtrlCEndsWithStatus130AndRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(Probe(kUtf8Xterm));
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  session.SendKeys({"Up"});
  // Ctrl-C goes out after the key's line is on the screen, so the check after the exit can expect
  // that line in the text left behind.
  ASSERT_TRUE(session.WaitForText("key 1: 0 72"));
  session.SendKeys({"C-c"});
  // 128 + 2, the shell's way of reporting an end by SIGINT.
  ASSERT_EQ(session.WaitForExit(), 130);
  EXPECT_NE(session.Capture().find("key 1: 0 72"), std::string::npos) << session.Capture();
  ExpectNormalMode(session);
}

TEST(TerminalE2eTest, WaitingForAKeyUsesNoProcessor) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session(Probe(kUtf8Xterm));
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  std::string pid = session.ReadFile("pid");
  // The file's text is cut at the first newline to leave the bare number for ProcessorTicks;
  // without a newline, npos keeps the whole string.
  pid = pid.substr(0, pid.find('\n'));
  // Read after the first screen is up, so that the cost of starting and drawing stays out of the
  // difference.
  long before = ProcessorTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long after = ProcessorTicks(pid);
  // At the common rate of 100 ticks a second, a loop that polled without sleeping would use about
  // 200 in these two seconds; 2 leaves room for rounding and a stray wakeup.
  EXPECT_LE(after - before, 2) << "ticks used while idle";
  session.SendKeys({"Escape"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(TerminalE2eTest, WorksInASmallTerminalAndRedrawsOnAResize) {
  SKIP_WITHOUT_TMUX();
  // Four rows show the title, the glyphs, the colours and the first key's line; the fifth says
  // what the screens need.
  TmuxSession session(Probe(kUtf8Xterm), 40, 5);
  ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
  session.SendKeys({"Up"});
  ASSERT_TRUE(session.WaitForText("key 1: 0 72")) << session.Capture();
  // The leading newline pins the message to the start of a row, below the console's lines.
  EXPECT_NE(session.Capture().find("\nTORVEN needs 80 x 25 (here 40 x 5)"), std::string::npos)
      << session.Capture();
  session.SendKeys({"Down", "F1"});
  // A line that must not appear cannot be waited for, so a fixed pause gives the probe time to
  // handle both keys before the capture.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(session.Capture().find("key 3"), std::string::npos);
  // No key is sent after this: the lines for keys 2 and 3, which had no room before, must come
  // from the redraw that the resize causes.
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitForText("key 3: 0 59")) << session.Capture();
  EXPECT_NE(session.Capture().find("key 2: 0 80"), std::string::npos);
  EXPECT_EQ(session.Capture().find("TORVEN needs"), std::string::npos);
  session.SendKeys({"Escape"});
  EXPECT_EQ(session.WaitForExit(), 0);
}

// Keys and screen on different sides: the keys from a pipe with the screen on the terminal, and
// the keys from the terminal with the screen going to a file.
TEST(TerminalE2eTest, KeysAndScreenApart) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> keys;  // sent to the terminal
    const char* file;               // where the screen goes; nullptr for the terminal
    std::vector<std::string> texts;
  };
  // printf turns the octal escapes into a, Up, F1 and a lone ESC. That ESC is the last byte before
  // the pipe closes and must still count as the Escape key, 27, not as the start of a longer
  // sequence.
  const Case cases[] = {
      {"keys from a pipe",
       "printf 'a\\033[A\\033OP\\033' | " + Probe(kUtf8Xterm),
       {},
       nullptr,
       {"key 1: 97", "key 2: 0 72", "key 3: 0 59", "key 4: 27", "bye"}},
      {"screen to a file",
       Probe(kUtf8Xterm) + " > screen.txt",
       {"Up", "F1", "Escape"},
       "screen.txt",
       {"TORVEN terminal probe\nGlyphs: \xc2\xb6 \xe2\x86\x91 \xe2\x86\x93\n", "key 1: 0 72\n",
        "key 2: 0 59\n", "key 3: 27\nbye\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(c.command);
    if (!c.keys.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // until it is reading keys
      session.SendKeys(c.keys);
    }
    ASSERT_EQ(session.WaitForExit(), 0);
    // Read after the exit, when the probe has written all its output to the file.
    const std::string screen = c.file != nullptr ? session.ReadFile(c.file) : session.Capture();
    for (const std::string& text : c.texts)
      EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    ExpectNormalMode(session);
  }
}

// Needs no tmux, and so has no skip: the probe gets its keys as bytes on standard input and its
// output is collected directly.
TEST(TerminalE2eTest, ScriptedKeysAndPlainOutput) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  // The end of the input ends the probe as ESC does, with bye and status 0. In the last case it
  // closes the picture first, and no key number follows "picture closed by".
  const Case cases[] = {
      {"keys then ESC",
       "x\x1b[A\x1bOP\r\x1b",
       {"key 1: 120", "key 2: 0 72", "key 3: 0 59", "key 4: 13", "key 5: 27", "bye"}},
      {"input ends without ESC", "q", {"key 1: 113", "bye"}},
      {"a picture closed by the end of input", "g", {"key 1: 103", "picture closed by", "bye"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ProgramResult result =
        RunProgram(TestProgramPath("terminal_probe").string(), {}, dir.path(), c.input);
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    // Output that does not go to a terminal must be plain text, without a single escape sequence.
    EXPECT_EQ(result.standardOutput.find('\x1b'), std::string::npos) << c.name;
    EXPECT_TRUE(result.standardOutput.starts_with("TORVEN terminal probe\n")) << c.name;
    // The added newline makes the match run to the end of the line, so a longer number such as
    // 1130 would not pass for 113.
    for (const std::string& line : c.lines)
      EXPECT_NE(result.standardOutput.find(line + "\n"), std::string::npos)
          << c.name << ": " << line << "\n"
          << result.standardOutput;
  }
}

}  // namespace
}  // namespace torven::testing
