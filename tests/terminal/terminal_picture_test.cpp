#include "terminal/detail/terminal_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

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

// The parameters of the SGR sequence that ends right before `at`, each between semicolons.
std::string SgrBefore(const std::string& out, size_t at) {
  if (at == 0 || out[at - 1] != 'm') return {};
  const size_t start = out.rfind("\x1b[", at);
  return ";" + out.substr(start + 2, at - 1 - start - 2) + ";";
}

TEST(TerminalPictureTest, ColourDepths) {
  struct Case {
    ColourDepth depth;
    std::string red;    // the SGR parameter of a red background
    std::string white;  // those of the caption's white foreground
  };
  const Case cases[] = {
      {ColourDepth::kTrueColour, "48;2;255;0;0", "38;2;255;255;255"},
      {ColourDepth::k256, "48;5;196", "38;5;231"},
      {ColourDepth::k16, ";101m", "97"},
      {ColourDepth::k8, ";41m", "37"},
  };
  for (const Case& c : cases) {
    display::Graphics graphics = Red();
    graphics.DrawText(15, 1, "Frame  12 of  32  ", 100, 185);
    PictureEncoder encoder;
    encoder.Fit(80, 25);
    std::string out;
    encoder.Encode(graphics, c.depth, true, out);
    EXPECT_NE(out.find(c.red), std::string::npos) << static_cast<int>(c.depth);
    const size_t caption = out.find("Frame  12 of  32");
    ASSERT_NE(caption, std::string::npos) << static_cast<int>(c.depth);
    EXPECT_NE(SgrBefore(out, caption).find(";" + c.white + ";"), std::string::npos)
        << static_cast<int>(c.depth) << ": " << SgrBefore(out, caption);
  }
}

// A cell as the terminal shows it, read back from what was sent (cursor placements, SGR colours
// and inverse video, UTF-8 symbols): a blank shows its background alone.
struct Shown {
  std::string symbol = " ";
  std::string foreground, background;
  bool operator==(const Shown& other) const {
    return symbol == other.symbol && background == other.background &&
           (symbol == " " || foreground == other.foreground);
  }
};
using ShownScreen = std::vector<std::vector<Shown>>;

void ReadBack(const std::string& out, ShownScreen& screen) {
  std::string foreground, background;
  bool inverse = false;
  size_t row = 0, column = 0;
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 2, "\x1b[") == 0) {
      const size_t end = out.find_first_of("Hm", i);
      std::vector<std::string> parameters;
      for (size_t at = i + 2; at <= end;) {
        const size_t next = std::min(out.find(';', at), end);
        parameters.push_back(out.substr(at, next - at));
        at = next + 1;
      }
      if (out[end] == 'H') {
        row = std::stoul(parameters[0]) - 1;
        column = std::stoul(parameters[1]) - 1;
      }
      for (size_t k = 0; out[end] == 'm' && k < parameters.size(); ++k) {
        const std::string& p = parameters[k];
        if (p == "0" || p.empty()) {
          foreground = background = "";
          inverse = false;
        } else if (p == "7") {
          inverse = true;
        } else if (p == "38" || p == "48") {
          const size_t count = parameters[k + 1] == "2" ? 4 : 2;  // 2;r;g;b or 5;n
          std::string colour;
          for (size_t c = 1; c <= count; ++c) colour += parameters[k + c] + ";";
          (p == "38" ? foreground : background) = colour;
          k += count;
        } else {
          ADD_FAILURE() << "an SGR parameter not read here: " << p;
        }
      }
      i = end + 1;
      continue;
    }
    const auto lead = static_cast<unsigned char>(out[i]);
    const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    Shown& cell = screen.at(row).at(column++);
    cell.symbol = out.substr(i, length);
    cell.foreground = inverse ? background : foreground;
    cell.background = inverse ? foreground : background;
    i += length;
  }
}

// A cell's symbol and colours come from its own pixels alone, whatever the cells around it are:
// as on a screen where its pixels alone are drawn, on black. A cell of one colour is a blank in
// it. At sizes whose cells cover whole pixels only.
TEST(TerminalPictureTest, EachCellShowsItsOwnPixels) {
  display::Graphics graphics = Red();
  graphics.FillRectangle(15, 3, 5, 41, 30);  // edges inside cells
  graphics.FillRectangle(2, 42, 9, 44, 12);  // beside it, across two cell rows
  graphics.DrawRectangle(3, 150, 90, 199, 130);
  for (int i = 0; i < 24; ++i)
    graphics.DrawPoint(static_cast<uint8_t>(20 + i), 250 + 2 * i, 40 + i);
  for (const auto& [columns, rows] : {std::pair{80, 25}, {160, 50}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    PictureEncoder encoder;
    encoder.Fit(columns, rows);
    ASSERT_EQ(encoder.Columns(), columns);
    std::string out;
    encoder.Encode(graphics, ColourDepth::kTrueColour, true, out);
    ShownScreen shown(rows, std::vector<Shown>(columns));
    ReadBack(out, shown);
    const int width = 320 / columns, height = 200 / rows;
    PictureEncoder reference;
    reference.Fit(columns, rows);
    int alone = 0;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const Shown& cell = shown[row][column];
        bool red = true;
        for (int y = row * height; y < (row + 1) * height; ++y) {
          for (int x = column * width; x < (column + 1) * width; ++x)
            red = red && graphics.Pixel(x, y) == 1;
        }
        if (red) {
          EXPECT_EQ(cell, (Shown{" ", "", "2;255;0;0;"})) << row << "," << column;
          continue;
        }
        ++alone;
        display::Graphics own = graphics;
        own.FillRectangle(0, 0, 0, 319, 199);
        for (int y = row * height; y < (row + 1) * height; ++y) {
          for (int x = column * width; x < (column + 1) * width; ++x)
            own.DrawPoint(graphics.Pixel(x, y), x, y);
        }
        std::string single;
        reference.Invalidate();
        reference.Encode(own, ColourDepth::kTrueColour, true, single);
        ShownScreen expected(rows, std::vector<Shown>(columns));
        ReadBack(single, expected);
        const Shown& want = expected[row][column];
        EXPECT_EQ(cell, want) << row << "," << column << ": " << cell.symbol << cell.foreground
                              << "/" << cell.background << " against " << want.symbol
                              << want.foreground << "/" << want.background;
      }
    }
    EXPECT_GT(alone, 20);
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
