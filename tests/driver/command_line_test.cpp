// The command-line conventions of the three programs, through the built programs: --help, -h and
// --version; a file of such a name is still torven's WAX file; the empty tail's hint.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::RunProgram;
using testing::ScratchDir;

const std::string kTitleLine = "TORVEN Varnu 95\n";

TEST(CommandLine, HelpAndVersionPrintOnStandardOutput) {
  struct Case {
    std::string program;
    std::string argument;
    std::string start;  // how standard output begins
  };
  ScratchDir dir;
  for (const Case& c : {Case{"torven", "--help", "usage: torven FILE.WAX\n"},
                        {"torven", "-h", "usage: torven FILE.WAX\n"},
                        {"torven", "--version", "torven " TORVEN_VERSION "\n"},
                        {"pacview", "--help", "usage: pacview "},
                        {"pacview", "-h", "usage: pacview "},
                        {"pacview", "--version", "pacview " TORVEN_VERSION "\n"},
                        {"waxgen", "--help", "usage: waxgen "},
                        {"waxgen", "-h", "usage: waxgen "},
                        {"waxgen", "help", "usage: waxgen "},
                        {"waxgen", "--version", "waxgen " TORVEN_VERSION "\n"}}) {
    auto result = RunProgram(c.program, {c.argument}, dir.path());
    const std::string what = c.program + " " + c.argument;
    EXPECT_EQ(result.exitStatus, 0) << what;
    EXPECT_EQ(result.standardOutput.rfind(c.start, 0), 0u) << what << "\n" << result.standardOutput;
    EXPECT_EQ(result.standardError, "") << what;
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CommandLine, OnlyTheExactWordsAreRequests) {
  struct Case {
    std::vector<std::string> arguments;
    std::string name;
  };
  ScratchDir dir;
  for (const Case& c : {Case{{"--HELP"}, "--HELP"},
                        {{"--help", "x"}, "--HELP X"},
                        {{" --version"}, "--VERSION"},
                        {{"-H"}, "-H"}}) {
    auto result = RunProgram("torven", c.arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + c.name + " does not exist\n") << c.name;
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    EXPECT_EQ(result.standardError, "") << c.name;
  }
}

TEST(CommandLine, FileOfThatNameIsStillTheWaxFile) {
  struct Case {
    std::string entry;  // in the working directory
    bool directory;
    std::string argument;
    bool opened;  // run as the WAX file rather than answered
  };
  waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::SimpleWax({{picture}}));
  for (const Case& c : {Case{"--help", false, "--help", true},
                        {"--Help", false, "--help", true},
                        {"-H", false, "-h", true},
                        {"--VERSION", false, "--version", true},
                        {"--version", true, "--version", false},
                        {"--help.wax", false, "--help", false}}) {
    ScratchDir dir;
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    if (c.directory) {
      std::filesystem::create_directory(dir.path() / c.entry);
    } else {
      dir.Write(c.entry, wax);
    }
    auto result = RunProgram("torven", {c.argument}, dir.path(), "\x1b");
    EXPECT_EQ(result.exitStatus, 0) << c.entry;
    if (c.opened) {
      EXPECT_EQ(
          result.standardOutput,
          kTitleLine + " 0 frames were rejected.\n 0 PAC files created 0 total frames saved\n")
          << c.entry;
    } else {
      EXPECT_EQ(result.standardOutput.rfind(c.argument == "--help" ? "usage:" : "torven ", 0), 0u)
          << c.entry << "\n"
          << result.standardOutput;
    }
  }
}

TEST(CommandLine, EmptyTailKeepsItsScreenAndHintsOnStandardError) {
  ScratchDir dir;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {""}, {"   "}}) {
    auto result = RunProgram("torven", arguments, dir.path(), "\x1b");
    EXPECT_EQ(result.standardOutput, kTitleLine + " does not exist\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, std::string(UsageHint()));
  }
  EXPECT_EQ(UsageHint().find('\n'), UsageHint().size() - 1);
  // A missing file that has a name gets no hint.
  EXPECT_EQ(RunProgram("torven", {"none.wax"}, dir.path(), "\x1b").standardError, "");
}

}  // namespace
}  // namespace torven::driver
