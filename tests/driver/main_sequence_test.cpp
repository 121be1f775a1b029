// The start-up paths, through the real program in a scratch directory: its plain-text final
// screen and its exit status.
#include "driver/main_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::RunProgram;
using testing::ScratchDir;

/// A small WAX file and a palette.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
    // The bytes are built once per test and written out by each case, so every run starts from the
    // same input in its own directory.
    wax_ = waxgen::BuildWax(waxgen::SimpleWax({{picture}, {picture}, {picture}}));
    palette_ = waxgen::DemoPalette();
  }
  std::vector<uint8_t> wax_;
  std::vector<uint8_t> palette_;
};

const std::string kTitleLine = "TORVEN Varnu 95\n";

// Each case leaves out a file or names something that cannot serve as one. With both files missing
// the WAX file is the one reported, so it is checked before the palette.
TEST_F(StartUp, MissingFiles) {
  struct Case {
    bool wax;
    bool palette;
    std::vector<std::string> arguments;
    std::string line;
  };
  // The message shows the upper-cased name, yet /dev/null is still found: it is called not a
  // regular file, not missing.
  for (const Case& c : {Case{false, true, {"small.wax"}, "SMALL.WAX does not exist"},
                        {true, false, {"small.wax"}, "RAREDEV.PAL does not exist"},
                        {false, false, {"small.wax"}, "SMALL.WAX does not exist"},
                        {true, true, {}, " does not exist"},
                        {true, true, {"."}, ". is not a regular file"},
                        {true, true, {"/dev/null"}, "/DEV/NULL is not a regular file"},
                        {true, true, {"other.wax"}, "OTHER.WAX does not exist"}}) {
    ScratchDir dir;
    if (c.wax) dir.Write("small.wax", wax_);
    if (c.palette) dir.Write("RAREDEV.PAL", palette_);
    auto result = RunProgram("torven", c.arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + c.line + "\n") << c.line;
    EXPECT_EQ(result.exitStatus, 1) << c.line;
    // A start that fails adds nothing to the directory, so only the files written above are
    // counted.
    EXPECT_EQ(dir.Names().size(), (c.wax ? 1u : 0u) + (c.palette ? 1u : 0u));
  }
}

TEST_F(StartUp, OpeningTheWaxFile) {
  enum class Kind { kWax, kBadWax, kPalette, kShortPalette, kDirectory, kFifo };
  struct Entry {
    std::string path;
    Kind kind;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string output;  // after the title line
    // When false, only the start of the output is compared and the rest of the message is left
    // open.
    bool wholeOutput = true;
  };
  const std::string summary =
      " 0 frames were rejected.\n 0 PAC files created 0 total frames saved\n";
  std::vector<uint8_t> badWax = wax_;
  // The change is made in a copy, so wax_ stays usable for the other cases. With -1 at offset 8
  // the file is refused with status 2, whereas one that is missing or cannot be opened gives 1.
  waxgen::PokeS32(badWax, 8, -1);
  const Entry palette{"RAREDEV.PAL", Kind::kPalette};
  const std::vector<Entry> twoNames = {
      palette, {"small.wax", Kind::kWax}, {"Mixed.Wax", Kind::kWax}};
  // The rows fix how names are looked up. Letter case is ignored, so mixed.WAX finds Mixed.Wax,
  // and a backslash separates directories. A wildcard is not expanded even if it would match. The
  // palette comes from the working directory, never from beside the WAX file, and one of three
  // bytes is still accepted.
  const std::vector<Case> cases = {
      {"a directory",
       {palette, {"frames.wax", Kind::kDirectory}},
       {"frames.wax"},
       1,
       "FRAMES.WAX is not a regular file\n"},
      {"a FIFO, never opened",
       {palette, {"pipe.wax", Kind::kFifo}},
       {"pipe.wax"},
       1,
       "PIPE.WAX is not a regular file\n"},
      {"a directory as the palette",
       {{"RAREDEV.PAL", Kind::kDirectory}, {"small.wax", Kind::kWax}},
       {"small.wax"},
       1,
       "RAREDEV.PAL is not a regular file\n"},
      {"the exact name", twoNames, {"small.wax"}, 0, summary},
      {"leading blanks", twoNames, {"   small.wax"}, 0, summary},
      {"upper case", twoNames, {"SMALL.WAX"}, 0, summary},
      {"mixed case", twoNames, {"mixed.WAX"}, 0, summary},
      {"a palette beside the WAX file only",
       {{"sub", Kind::kDirectory},
        {"sub/small.wax", Kind::kWax},
        {"sub/RAREDEV.PAL", Kind::kPalette}},
       {"sub/small.wax"},
       1,
       "RAREDEV.PAL does not exist\n"},
      {"a backslash path, the palette here",
       {palette,
        {"sub", Kind::kDirectory},
        {"sub/small.wax", Kind::kWax},
        {"sub/RAREDEV.PAL", Kind::kPalette}},
       {"SUB\\SMALL.WAX"},
       0,
       summary},
      {"an unusable WAX file, before the browser",
       {palette, {"BAD.WAX", Kind::kBadWax}},
       {"bad.wax"},
       2,
       "BAD.WAX",
       false},
      {"a wildcard that matches",
       {palette, {"small.wax", Kind::kWax}},
       {"sm*.wax"},
       1,
       "SM*.WAX cannot be opened",
       false},
      {"a short palette",
       {{"RAREDEV.PAL", Kind::kShortPalette}, {"small.wax", Kind::kWax}},
       {"small.wax"},
       0,
       summary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::vector<std::string> names;
    // Entries are made in the order listed, so a directory such as sub stands before the files
    // inside it.
    for (const Entry& e : c.entries) {
      // Only top-level names are collected, because the listing compared at the end does not go
      // into directories.
      if (e.path.find('/') == std::string::npos) names.push_back(e.path);
      switch (e.kind) {
        case Kind::kWax:
          dir.Write(e.path, wax_);
          break;
        case Kind::kBadWax:
          dir.Write(e.path, badWax);
          break;
        case Kind::kPalette:
          dir.Write(e.path, palette_);
          break;
        case Kind::kShortPalette:
          dir.Write(e.path, {1, 2, 3});
          break;
        case Kind::kDirectory:
          std::filesystem::create_directory(dir.path() / e.path);
          break;
        case Kind::kFifo:
          // Opening a FIFO to read waits for a writer, and there is none here, so a program that
          // opened it would hang instead of reporting it.
          ASSERT_EQ(mkfifo((dir.path() / e.path).c_str(), 0600), 0);
          break;
      }
    }
    auto result = RunProgram("torven", c.arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardOutput;
    if (c.wholeOutput) {
      EXPECT_EQ(result.standardOutput, kTitleLine + c.output);
    } else {
      EXPECT_EQ(result.standardOutput.rfind(kTitleLine + c.output, 0), 0u) << result.standardOutput;
    }
    // The listing comes in sorted order and the entries do not, so they are sorted before the
    // comparison. Equal lists show that the run neither added nor removed anything.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
  }
}

}  // namespace
}  // namespace torven::driver
