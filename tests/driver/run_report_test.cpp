// What torven leaves on standard error under its screen: the wording of the report, and the
// report of real runs whose output is redirected (wrote files, failed, stopped by a signal).
#include "driver/run_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::Child;
using testing::NowSeconds;
using testing::ProgramPath;
using testing::RunProgram;
using testing::ScratchDir;

// Compares the whole text of each report, so line order and the final newline count too. Three or
// more successive numbers fold into a range while two stay apart: {1, 2, 5, 7, 8, 9} gives 1.PAC,
// 2.PAC, 5.PAC, 7.PAC to 9.PAC. A failure gets a line of its own before the files, a signal shares
// one line with them, and a run with no files, failure or signal reports nothing.
TEST(RunReport, NamesThePacFilesAndWhatEndedTheRun) {
  struct Case {
    std::vector<int> numbers;
    std::string failure;
    // A stopped run's status is 128 plus its signal's number: 130 for SIGINT (2), 143 for SIGTERM
    // (15).
    int status;
    int signal;
    std::string lines;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "", 0, 0, ""},
           {{1}, "", 0, 0, "torven: wrote 1.PAC\n"},
           {{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "", 0, 0, "torven: wrote 3.PAC to 12.PAC\n"},
           {{1, 3, 4, 5}, "", 0, 0, "torven: wrote 1.PAC, 3.PAC to 5.PAC\n"},
           {{1, 2, 5, 7, 8, 9}, "", 0, 0, "torven: wrote 1.PAC, 2.PAC, 5.PAC, 7.PAC to 9.PAC\n"},
           {{}, "SMALL.WAX does not exist", 1, 0, "torven: SMALL.WAX does not exist\n"},
           {{1, 2, 3},
            "PAC file cannot be written: No space left on device",
            2,
            0,
            "torven: PAC file cannot be written: No space left on device\n"
            "torven: wrote 1.PAC to 3.PAC\n"},
           {{1, 2, 3, 4, 5, 6, 7},
            "",
            130,
            SIGINT,
            "torven: stopped by SIGINT; wrote 1.PAC to 7.PAC\n"},
           {{}, "", 143, SIGTERM, "torven: stopped by SIGTERM; no PAC files written\n"},
       }) {
    RunReport report;
    report.pacNumbers = c.numbers;
    report.failure = c.failure;
    EXPECT_EQ(StandardErrorReport(report, c.status, c.signal), c.lines) << c.lines;
  }
}

const std::string kPalette = "RAREDEV.PAL";

// The PAC files in `dir`, by number.
std::vector<int> PacNumbersIn(const ScratchDir& dir) {
  std::vector<int> numbers;
  // Tries each number instead of stopping at a gap, since a run passes over names already taken.
  // The result ascends, as the lists in the table above do.
  for (int number = 1; number <= 200; ++number)
    if (std::filesystem::exists(dir.path() / (std::to_string(number) + ".PAC")))
      numbers.push_back(number);
  return numbers;
}

TEST(RunReport, RedirectedRunsTellStandardErrorWhatHappened) {
  const std::vector<uint8_t> demo = waxgen::BuildWax(waxgen::DemoWax());
  std::vector<uint8_t> unusable = waxgen::BuildWax(waxgen::SimpleWax({}));
  // Offset 8 holds the frame count: the -1 poked here is the number that the last row's error
  // quotes.
  waxgen::PokeS32(unusable, 8, -1);
  struct Case {
    std::string what;
    std::vector<std::string> present;  // made first: DEMO.WAX, NEG.WAX, RAREDEV.PAL, N.PAC
    // As typed on the command line; the first row's lower-case name must still find DEMO.WAX.
    std::string wax;
    // ESC O P is what a terminal sends for F1, which starts the conversion; a lone ESC quits. The
    // rows that fail over their input files need no key.
    std::string keys;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"converted", {"DEMO.WAX", kPalette}, "demo.wax", "\033OP", 0, "torven: wrote 1.PAC\n"},
           {"past taken names",
            {"DEMO.WAX", kPalette, "1.PAC", "3.PAC"},
            "DEMO.WAX",
            "\033OP",
            0,
            "torven: wrote 2.PAC\n"},
           {"quit", {"DEMO.WAX", kPalette}, "DEMO.WAX", "\033", 0, ""},
           {"no palette", {"DEMO.WAX"}, "DEMO.WAX", "", 1, "torven: RAREDEV.PAL does not exist\n"},
           {"unusable",
            {"NEG.WAX", kPalette},
            "NEG.WAX",
            "",
            2,
            "torven: NEG.WAX cannot be used: its frame count -1 is below 0\n"},
       }) {
    // A new directory for each case, so that the PAC files of one run do not shift the numbers of
    // the next.
    ScratchDir dir;
    for (const std::string& name : c.present) {
      // A name that is none of the three inputs, such as 1.PAC, gets a single byte: it only has to
      // be taken.
      dir.Write(name, name == "DEMO.WAX"  ? demo
                      : name == "NEG.WAX" ? unusable
                      : name == kPalette  ? waxgen::DemoPalette()
                                          : std::vector<uint8_t>{1});
    }
    const auto result = RunProgram("torven", {c.wax}, dir.path(), c.keys);
    EXPECT_EQ(result.exitStatus, c.status) << c.what;
    EXPECT_EQ(result.standardError, c.error) << c.what;
  }
}

TEST(RunReport, ASignalSaysWhatStoppedTheRunAndWhichFilesItWrote) {
  ScratchDir dir;
  // Enough frames for a conversion that a signal can interrupt between files.
  ASSERT_EQ(RunProgram("waxgen", {"generate", "6000", "99", "7", "BIG.WAX"}, dir.path()).exitStatus,
            0);
  dir.Write(kPalette, waxgen::DemoPalette());
  Child converting(ProgramPath("torven"), {"BIG.WAX"}, dir.path(), "\033OP");
  const double deadline = NowSeconds() + 20;
  // Once a file is written the stop signals are handled.
  while (!std::filesystem::exists(dir.path() / "2.PAC") && NowSeconds() < deadline) {
  }
  converting.Signal(SIGINT);
  const auto result = converting.Wait(20);
  // The directory is listed only after the child has ended, so no file of its run can appear
  // between the listing and the check. How many there are depends on when the signal came, hence
  // no fixed list.
  const std::string written = PacFileList(PacNumbersIn(dir));
  ASSERT_FALSE(written.empty());
  // A conversion that ended before the signal came says so as a whole run does.
  if (result.exitStatus == 0) {
    EXPECT_EQ(result.standardError, "torven: wrote " + written + "\n");
  } else {
    EXPECT_EQ(result.exitStatus, 130);
    EXPECT_EQ(result.standardError, "torven: stopped by SIGINT; wrote " + written + "\n");
  }
}

}  // namespace
}  // namespace torven::driver
