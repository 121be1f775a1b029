// The start-up paths, through the real program in a scratch directory: its plain-text final
// screen and its exit status.
#include "driver/main_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::RunProgram;
using testing::ScratchDir;

TEST(TakeWaxFileName, SkipsLeadingBlanksAndUpperCasesLetters) {
  struct Case {
    std::string tail;
    std::string name;
  };
  for (const Case& c : {Case{"small.wax", "SMALL.WAX"},
                        {"   small.wax", "SMALL.WAX"},
                        {"", ""},
                        {"   ", ""},
                        {"a b.wax ", "A B.WAX "},
                        {"d\xe9j\xe0.wax", "D\xe9J\xe0.WAX"},
                        {"sub/x-1_z.wax", "SUB/X-1_Z.WAX"},
                        {"a.wax\rjunk", "A.WAX"},
                        {std::string("b.wax\0c", 7), "B.WAX"}}) {
    EXPECT_EQ(TakeWaxFileName(c.tail), c.name) << c.tail;
  }
  EXPECT_EQ(CommandTail({"a", "b.wax"}), "a b.wax");
  EXPECT_EQ(CommandTail({}), "");
}

/// A directory with a small WAX file and a palette.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
    wax_ = waxgen::BuildWax(waxgen::SimpleWax({{picture}, {picture}, {picture}}));
    palette_ = waxgen::DemoPalette();
  }
  testing::ProgramResult Run(const std::vector<std::string>& arguments,
                             const std::string& keys = "\x1b") {
    return RunProgram("torven", arguments, dir_.path(), keys);
  }

  ScratchDir dir_;
  std::vector<uint8_t> wax_;
  std::vector<uint8_t> palette_;
};

const std::string kTitleLine = "TORVEN Varnu 95\n";

TEST_F(StartUp, MissingFiles) {
  struct Case {
    bool wax;
    bool palette;
    std::vector<std::string> arguments;
    std::string line;
  };
  for (const Case& c : {Case{false, true, {"small.wax"}, "SMALL.WAX does not exist"},
                        {true, false, {"small.wax"}, "RAREDEV.PAL does not exist"},
                        {false, false, {"small.wax"}, "SMALL.WAX does not exist"},
                        {true, true, {}, " does not exist"},
                        {true, true, {"."}, ". does not exist"},
                        {true, true, {"other.wax"}, "OTHER.WAX does not exist"}}) {
    ScratchDir dir;
    if (c.wax) dir.Write("small.wax", wax_);
    if (c.palette) dir.Write("RAREDEV.PAL", palette_);
    auto result = RunProgram("torven", c.arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + c.line + "\n") << c.line;
    EXPECT_EQ(result.exitStatus, 1) << c.line;
    EXPECT_EQ(dir.Names().size(), (c.wax ? 1u : 0u) + (c.palette ? 1u : 0u));
  }
}

TEST_F(StartUp, DirectoryGivenAsTheName) {
  std::filesystem::create_directory(dir_.path() / "frames.wax");
  dir_.Write("RAREDEV.PAL", palette_);
  auto result = Run({"frames.wax"});
  EXPECT_EQ(result.standardOutput, kTitleLine + "FRAMES.WAX does not exist\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(StartUp, NamesAreFoundInAnyLetterCase) {
  dir_.Write("RAREDEV.PAL", palette_);
  dir_.Write("small.wax", wax_);
  dir_.Write("Mixed.Wax", wax_);
  for (std::string tail : {"small.wax", "   small.wax", "SMALL.WAX", "mixed.WAX"}) {
    auto result = Run({tail});
    EXPECT_EQ(result.exitStatus, 0) << tail << result.standardOutput;
    EXPECT_EQ(result.standardOutput,
              kTitleLine + " 0 frames were rejected.\n 0 PAC files created 0 total frames saved\n")
        << tail;
  }
}

TEST_F(StartUp, PathIntoAnotherDirectoryReadsThePaletteHere) {
  std::filesystem::create_directory(dir_.path() / "sub");
  dir_.Write("sub/small.wax", wax_);
  dir_.Write("sub/RAREDEV.PAL", palette_);
  EXPECT_EQ(Run({"sub/small.wax"}).standardOutput, kTitleLine + "RAREDEV.PAL does not exist\n");
  dir_.Write("RAREDEV.PAL", palette_);
  auto result = Run({"SUB\\SMALL.WAX"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
}

TEST_F(StartUp, UnusableWaxIsReportedBeforeTheBrowser) {
  dir_.Write("RAREDEV.PAL", palette_);
  std::vector<uint8_t> bad = wax_;
  waxgen::PokeS32(bad, 8, -1);
  dir_.Write("BAD.WAX", bad);
  auto result = Run({"bad.wax"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.standardOutput.rfind(kTitleLine + "BAD.WAX", 0), 0u) << result.standardOutput;
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"BAD.WAX", "RAREDEV.PAL"}));
}

TEST_F(StartUp, WildcardNameThatMatchesCannotBeOpened) {
  dir_.Write("RAREDEV.PAL", palette_);
  dir_.Write("small.wax", wax_);
  auto result = Run({"sm*.wax"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput.rfind(kTitleLine + "SM*.WAX cannot be opened", 0), 0u)
      << result.standardOutput;
}

TEST_F(StartUp, ShortPaletteStillLoads) {
  dir_.Write("RAREDEV.PAL", {1, 2, 3});
  dir_.Write("small.wax", wax_);
  EXPECT_EQ(Run({"small.wax"}).exitStatus, 0);
}

}  // namespace
}  // namespace torven::driver
