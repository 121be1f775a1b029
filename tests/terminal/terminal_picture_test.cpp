#include "terminal/detail/terminal_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <new>
#include <string>

namespace torven::terminal {
namespace {

TEST(TerminalPictureTest, FitsTheTerminalKeepingTheAspect) {
  struct Case {
    int columns, rows, fitColumns, fitRows;
  };
  const Case cases[] = {
      {80, 25, 80, 25}, {40, 25, 40, 12},      {200, 60, 192, 60}, {80, 10, 32, 10},
      {1, 1, 1, 1},     {1000, 300, 320, 100},  // a cell for a pixel across and for two down at
                                                // most
  };
  for (const Case& c : cases) {
    PictureEncoder encoder;
    encoder.Fit(c.columns, c.rows);
    EXPECT_EQ(encoder.Columns(), c.fitColumns) << c.columns << "x" << c.rows;
    EXPECT_EQ(encoder.Rows(), c.fitRows) << c.columns << "x" << c.rows;
  }
}

// A graphics screen whose colour 1 is pure red and colour 15 white, all in colour 1.
display::Graphics Red() {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  std::array<uint8_t, 768> palette{};
  palette[3] = 63;
  palette[45] = palette[46] = palette[47] = 63;
  graphics.SetPalette(palette, 0, 255);
  graphics.FillRectangle(1, 0, 0, 319, 199);
  return graphics;
}

// The cursor placement that starts each row sent.
int RowsSent(const std::string& out) {
  int rows = 0;
  for (size_t at = out.find(";1H"); at != std::string::npos; at = out.find(";1H", at + 1)) ++rows;
  return rows;
}

// A screen of one colour is rows of blanks in it, and is not sent again while it stays.
TEST(TerminalPictureTest, AScreenOfOneColourIsBlanksInIt) {
  display::Graphics graphics = Red();
  PictureEncoder encoder;
  encoder.Fit(80, 25);
  std::string blank;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, blank);
  EXPECT_EQ(RowsSent(blank), 25);
  EXPECT_TRUE(blank.find("48;2;255;0;0m") != std::string::npos ||
              blank.find("\x1b[7m\x1b[38;2;255;0;0m") != std::string::npos)
      << blank.substr(0, 40);
  EXPECT_NE(blank.find("\x1b[25;1H"), std::string::npos);
  EXPECT_TRUE(blank.ends_with(std::string(79, ' ') + "\x1b[0m"));
  std::string unchanged;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, unchanged);
  EXPECT_EQ(unchanged, "");
}

TEST(TerminalPictureTest, SendsOnlyTheRowsThatChanged) {
  display::Graphics graphics = Red();
  graphics.FillRectangle(15, 0, 199, 319, 199);  // not one colour: a whole picture
  PictureEncoder encoder;
  encoder.Fit(80, 25);
  std::string first;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, first);
  EXPECT_TRUE(first.starts_with("\x1b[1;1H")) << first.substr(0, 20);
  EXPECT_EQ(RowsSent(first), 25);
  EXPECT_NE(first.find("48;2;255;0;0m"), std::string::npos);
  EXPECT_TRUE(first.ends_with("\x1b[0m"));

  std::string unchanged;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, unchanged);
  EXPECT_EQ(unchanged, "");

  // Pixel rows 80 to 87 lie in cell rows 10 and 11 (8 pixels a row at 25 rows).
  graphics.FillRectangle(0, 0, 80, 319, 87);
  std::string changed;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, changed);
  EXPECT_TRUE(changed.starts_with("\x1b[11;1H")) << changed.substr(0, 20);
  EXPECT_LE(RowsSent(changed), 2);

  encoder.Invalidate();
  std::string again;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, again);
  EXPECT_EQ(RowsSent(again), 25);
}

TEST(TerminalPictureTest, ColourDepths) {
  struct Case {
    ColourDepth depth;
    std::string red;    // the SGR parameter of a red background
    std::string white;  // what selects the caption's colours
  };
  const Case cases[] = {
      {ColourDepth::kTrueColour, "48;2;255;0;0", "38;2;255;255;255;48;2;255;0;0m"},
      {ColourDepth::k256, "48;5;196", "38;5;231m"},
      {ColourDepth::k16, ";101m", "97m"},
      {ColourDepth::k8, ";41m", "37m"},
  };
  for (const Case& c : cases) {
    display::Graphics graphics = Red();
    graphics.DrawText(15, 1, "Frame  12 of  32  ", 100, 185);
    PictureEncoder encoder;
    encoder.Fit(80, 25);
    std::string out;
    encoder.Encode(graphics, c.depth, true, out);
    EXPECT_NE(out.find(c.red), std::string::npos) << static_cast<int>(c.depth);
    EXPECT_NE(out.find(c.white + "Frame  12 of  32"), std::string::npos)
        << static_cast<int>(c.depth);
  }
}

// The row (1-based) of the cursor placement before `at`.
int RowAt(const std::string& out, size_t at) {
  const size_t end = out.rfind(";1H", at);
  const size_t start = out.rfind("\x1b[", end);
  return std::stoi(out.substr(start + 2, end - start - 2));
}

// A caption's glyphs are smaller than a cell can show: the text is written in the cells where
// it lies, as long as the screen still shows it.
TEST(TerminalPictureTest, TheCaptionIsTextWhereItLies) {
  struct Case {
    int columns, rows;
    int row;  // of the glyphs' middle, pixel row 192 of 200
  };
  const Case cases[] = {{80, 25, 25}, {120, 40, 36}, {40, 12, 12}};
  for (const Case& c : cases) {
    display::Graphics graphics = Red();
    graphics.DrawText(15, 0, "Frame   3 of  10  ", 100, 185);
    PictureEncoder encoder;
    encoder.Fit(c.columns, c.rows);
    std::string out;
    encoder.Encode(graphics, ColourDepth::kTrueColour, true, out);
    const size_t text = out.find("Frame   3 of  10");
    ASSERT_NE(text, std::string::npos) << c.columns << "x" << c.rows;
    EXPECT_EQ(RowAt(out, text), c.row) << c.columns << "x" << c.rows;
  }

  // Drawn over: no text where the screen no longer shows it.
  display::Graphics graphics = Red();
  graphics.DrawText(15, 0, "Frame   3 of  10  ", 100, 185);
  graphics.DrawPoint(1, 101, 186);
  PictureEncoder encoder;
  encoder.Fit(80, 25);
  std::string out;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, out);
  EXPECT_EQ(out.find("Frame"), std::string::npos);
}

TEST(TerminalPictureTest, WithoutUtf8EveryCellIsABlankOrText) {
  display::Graphics graphics = Red();
  graphics.FillRectangle(15, 0, 0, 98, 98);
  graphics.DrawText(15, 0, "Frame   1 of   1  ", 100, 185);
  PictureEncoder encoder;
  encoder.Fit(80, 25);
  std::string out;
  encoder.Encode(graphics, ColourDepth::k256, false, out);
  for (unsigned char ch : out) ASSERT_LT(ch, 128u);
  EXPECT_NE(out.find("Frame   1 of   1"), std::string::npos);
}

// The address space this process maps now, in bytes.
rlim_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// libchafa ends the process where it gets no memory: with little room left, a picture and a
// coloured blank are refused with std::bad_alloc before libchafa is asked. In a child process,
// whose address space is limited.
TEST(TerminalPictureTest, LittleMemoryRefusesThePictureBeforeLibchafaIsAsked) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own memory takes no address-space limit";
#endif
  display::Graphics graphics = Red();
  graphics.FillRectangle(15, 0, 199, 319, 199);
  PictureEncoder encoder;
  encoder.Fit(160, 50);
  std::string out;
  encoder.Encode(graphics, ColourDepth::kTrueColour, true, out);  // libchafa is warm
  for (const bool blank : {false, true}) {
    SCOPED_TRACE(blank ? "a coloured blank" : "a picture");
    const pid_t child = fork();
    if (child == 0) {
      const rlim_t room = MappedBytes() + (rlim_t{512} << 10);
      const rlimit limit{room, room};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      try {
        graphics.FillRectangle(20, 0, 0, 319, 20);
        encoder.Invalidate();
        std::string more;
        if (blank) {
          more = ColouredBlank(graphics, 20, ColourDepth::k256);
        } else {
          encoder.Encode(graphics, ColourDepth::kTrueColour, true, more);
        }
      } catch (const std::bad_alloc&) {
        _exit(0);
      }
      _exit(4);  // libchafa was asked, and got its memory after all
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace torven::terminal
