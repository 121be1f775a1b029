// What torven leaves on standard error under its screen: the wording of the report, and the
// report of real runs whose output is redirected (wrote files, rejected frames, quit, failed and
// what to do about it, stopped by a signal).
#include "driver/run_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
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

// Calls StandardErrorReport directly, with no program run. Three or more numbers in a row shrink
// to "first to last", while two are listed singly: {1, 2, 5, 7, 8, 9} gives 1.PAC, 2.PAC, 5.PAC,
// 7.PAC to 9.PAC. A failure gets its own line before the files, but a signal shares one line with
// them.
TEST(RunReport, NamesThePacFilesAndWhatEndedTheRun) {
  struct Case {
    std::vector<int> numbers;
    std::string failure;
    int status;
    // 0 when no signal ended the run. Otherwise the status is 128 plus the signal number: 130 for
    // SIGINT (2) and 143 for SIGTERM (15).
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
    // The hint, quit and conversion fields are left as constructed, which is why a failure without
    // files gives the failure line alone, with no line about PAC files.
    RunReport report;
    report.pacNumbers = c.numbers;
    report.failure = c.failure;
    EXPECT_EQ(StandardErrorReport(report, c.status, c.signal), c.lines) << c.lines;
  }
}

// Every row has the same failure, so each expected text starts with `failed` and shows what is
// added after it: the hint or the quit line, then the rejected frames, then the files.
TEST(RunReport, SaysWhatToDoAndWhatTheConversionLeftOut) {
  using convert::ConversionCounts;
  struct Case {
    std::string hint;
    bool quit;
    // Empty when no conversion took place, and then nothing is said about missing files. Counts of
    // zero are different: a conversion ran, so an empty `numbers` is reported as "no PAC files
    // written".
    std::optional<ConversionCounts> conversion;
    std::vector<int> numbers;
    std::string lines;
  };
  const std::string failed = "torven: X.WAX does not exist\n";
  // The first count is the rejected frames and the last two are the reasons, which can overlap: 4
  // too large and 2 positive among 5 rejected leave 4 + 2 - 5 = 1 frame with both. A reason with
  // count 0 is left out. Lines break before they pass 80 columns: the hint's first line has 76
  // characters, and " torven" would make it 83. The next line is indented by 8, the width of
  // "torven: ".
  for (const Case& c : std::vector<Case>{
           {"is X.WAX a WAX file?", false, {}, {}, failed + "torven: is X.WAX a WAX file?\n"},
           // A hint wider than the screen breaks between words, under its first line.
           {"RAREDEV.PAL must be in the working directory; ../play holds one: run torven there",
            false,
            {},
            {},
            failed +
                "torven: RAREDEV.PAL must be in the working directory; ../play holds one: run\n"
                "        torven there\n"},
           {"", true, {}, {}, failed + "torven: quit before F1: nothing was converted\n"},
           {"", false, ConversionCounts{0, 0, 0}, {}, failed + "torven: no PAC files written\n"},
           {"",
            false,
            ConversionCounts{1, 1, 3, 0, 1},
            {1},
            failed + "torven: 1 frame rejected: 1 with a positive FMEID1\ntorven: wrote 1.PAC\n"},
           {"",
            false,
            ConversionCounts{5, 1, 3, 4, 2},
            {2},
            failed +
                "torven: 5 frames rejected: 4 too large for DRAVIK, 2 with a positive FMEID1 (1\n"
                "        frame has both)\ntorven: wrote 2.PAC\n"},
       }) {
    RunReport report;
    report.failure = "X.WAX does not exist";
    report.hint = c.hint;
    report.quit = c.quit;
    report.conversion = c.conversion;
    report.pacNumbers = c.numbers;
    EXPECT_EQ(StandardErrorReport(report, 1, 0), c.lines) << c.lines;
  }
}

const std::string kPalette = "RAREDEV.PAL";

// The PAC files in `dir`, by number.
std::vector<int> PacNumbersIn(const ScratchDir& dir) {
  std::vector<int> numbers;
  // Counting upwards gives the numbers in ascending order, whatever order the directory has. Files
  // above 200.PAC would be missed, so a run listed this way must stay within that.
  for (int number = 1; number <= 200; ++number)
    if (std::filesystem::exists(dir.path() / (std::to_string(number) + ".PAC")))
      numbers.push_back(number);
  return numbers;
}

// Runs the real program once per case and compares its exit status and the whole of its standard
// error, so an extra line fails the test as much as a missing one.
TEST(RunReport, RedirectedRunsTellStandardErrorWhatHappened) {
  const std::vector<uint8_t> demo = waxgen::BuildWax(waxgen::DemoWax());
  std::vector<uint8_t> unusable = waxgen::BuildWax(waxgen::SimpleWax({}));
  // Overwrites the frame count with -1, which the "unusable" case expects to see quoted in the
  // error.
  waxgen::PokeS32(unusable, 8, -1);
  // The last argument is a positive FMEID1, so the file's one frame is rejected and the run has
  // nothing to write, yet still exits with 0.
  const std::vector<uint8_t> rejected = waxgen::BuildWax(waxgen::SimpleWax(
      {waxgen::Frame(waxgen::Picture{1, 1, {1}}, waxgen::CellCoding::kPlain, 1)}));
  // 2 + 2 is the full 4, so no frame has both faults and no bracketed remark follows.
  const std::string demoRejects =
      "torven: 4 frames rejected: 2 too large for DRAVIK, 2 with a positive FMEID1\n";
  struct Case {
    std::string what;
    std::vector<std::string> present;  // made first: DEMO.WAX, NEG.WAX, ONE.WAX (a frame torven
                                       // rejects), RAREDEV.PAL (any letter case), N.PAC
    std::string wax;
    // "\033OP" is the F1 key, which starts the conversion, and a lone "\033" is Escape, which
    // quits. It is empty for runs that fail before a key is needed.
    std::string keys;
    int status;
    std::string error;
  };
  // A missing file gives status 1, and one that is there but unusable gives 2. With 1.PAC and
  // 3.PAC taken, the one file written is 2.PAC, the first free number. "--frames" is treated as a
  // file name, hence the upper case in its error.
  for (const Case& c : std::vector<Case>{
           {"converted",
            {"DEMO.WAX", kPalette},
            "demo.wax",
            "\033OP",
            0,
            demoRejects + "torven: wrote 1.PAC\n"},
           {"past taken names",
            {"DEMO.WAX", kPalette, "1.PAC", "3.PAC"},
            "DEMO.WAX",
            "\033OP",
            0,
            demoRejects + "torven: wrote 2.PAC\n"},
           {"all rejected",
            {"ONE.WAX", kPalette},
            "ONE.WAX",
            "\033OP",
            0,
            "torven: 1 frame rejected: 1 with a positive FMEID1\ntorven: no PAC files written\n"},
           {"quit",
            {"DEMO.WAX", kPalette},
            "DEMO.WAX",
            "\033",
            0,
            "torven: quit before F1: nothing was converted\n"},
           {"no palette",
            {"DEMO.WAX"},
            "DEMO.WAX",
            "",
            1,
            "torven: RAREDEV.PAL does not exist\n"
            "torven: RAREDEV.PAL, the palette, is looked for in the working directory only\n"},
           {"a palette beside the WAX file",
            {"sub/DEMO.WAX", "sub/raredev.pal"},
            "sub/demo.wax",
            "",
            1,
            "torven: RAREDEV.PAL does not exist\n"
            "torven: RAREDEV.PAL must be in the working directory; sub holds one: run torven\n"
            "        there, or copy sub/raredev.pal here\n"},
           {"an option",
            {"DEMO.WAX", kPalette},
            "--frames",
            "",
            1,
            "torven: --FRAMES does not exist\n"
            "torven: torven takes one WAX file name and no options; torven --help tells more\n"},
           {"unusable",
            {"NEG.WAX", kPalette},
            "NEG.WAX",
            "",
            2,
            "torven: NEG.WAX cannot be used: its frame count -1 is below 0\n"
            "torven: is NEG.WAX a WAX file?\n"},
       }) {
    // Each case needs a fresh directory, since PAC files left by one would change the numbers the
    // next one writes.
    ScratchDir dir;
    for (const std::string& path : c.present) {
      const std::string name = std::filesystem::path(path).filename();
      std::filesystem::create_directories((dir.path() / path).parent_path());
      // The content depends on the file name without its directory, so sub/DEMO.WAX gets the demo
      // bytes too. An N.PAC gets a single byte, as it only has to take up the name.
      dir.Write(path, name == "DEMO.WAX"                          ? demo
                      : name == "NEG.WAX"                         ? unusable
                      : name == "ONE.WAX"                         ? rejected
                      : name == kPalette || name == "raredev.pal" ? waxgen::DemoPalette()
                                                                  : std::vector<uint8_t>{1});
    }
    const auto result = RunProgram("torven", {c.wax}, dir.path(), c.keys);
    EXPECT_EQ(result.exitStatus, c.status) << c.what;
    EXPECT_EQ(result.standardError, c.error) << c.what;
  }
}

// The signal races with the conversion, so both endings are accepted: stopped part way, or already
// finished with status 0.
TEST(RunReport, ASignalSaysWhatStoppedTheRunAndWhichFilesItWrote) {
  ScratchDir dir;
  // Enough frames for a conversion that a signal can interrupt between files.
  ASSERT_EQ(RunProgram("waxgen", {"generate", "6000", "99", "7", "BIG.WAX"}, dir.path()).exitStatus,
            0);
  dir.Write(kPalette, waxgen::DemoPalette());
  Child converting(ProgramPath("torven"), {"BIG.WAX"}, dir.path(), "\033OP");
  // The deadline keeps the loop below from spinning for ever if 2.PAC does not appear.
  const double deadline = NowSeconds() + 20;
  // Once a file is written the stop signals are handled.
  while (!std::filesystem::exists(dir.path() / "2.PAC") && NowSeconds() < deadline) {
  }
  converting.Signal(SIGINT);
  const auto result = converting.Wait(20);
  // The directory is listed after Wait has returned, so that no file is added between the listing
  // and the report it is compared with.
  const std::string written = PacFileList(PacNumbersIn(dir));
  ASSERT_FALSE(written.empty());
  // A conversion that ended before the signal came says so as a whole run does.
  if (result.exitStatus == 0) {
    // A finished run may report rejected frames first, so the comparison starts at the line about
    // written files.
    EXPECT_EQ(result.standardError.substr(result.standardError.find("torven: wrote ")),
              "torven: wrote " + written + "\n");
  } else {
    EXPECT_EQ(result.exitStatus, 130);
    EXPECT_EQ(result.standardError, "torven: stopped by SIGINT; wrote " + written + "\n");
  }
}

}  // namespace
}  // namespace torven::driver
