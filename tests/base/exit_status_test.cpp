// The one table of exit statuses, through the four built programs: each kind of event ends every
// program that can meet it with the same status. Stops by a signal (128 + the signal) are
// tested where they can be timed: hardening/interrupted_run_test.cpp, tools/waxview_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven {
namespace {

namespace fs = std::filesystem;
using testing::ProgramPath;
using testing::RunProgram;
using testing::ScratchDir;

// The demo and what torven makes of it, a WAX file with a frame count out of range, a PAC file cut
// short, a directory, a picture that is there, and a directory with the demo but no palette.
void Prepare(const ScratchDir& dir) {
  ASSERT_EQ(RunProgram("waxgen", {"demo", "."}, dir.path()).exitStatus, 0);
  ASSERT_EQ(RunProgram("torven", {"DEMO.WAX"}, dir.path(), "\033OP").exitStatus, 0);
  std::vector<uint8_t> negative = waxgen::BuildWax(waxgen::SimpleWax({}));
  waxgen::PokeS32(negative, 8, -1);
  dir.Write("NEG.WAX", negative);
  std::vector<uint8_t> cut = dir.Read("1.PAC");
  cut.resize(100);
  dir.Write("CUT.PAC", cut);
  fs::create_directory(dir.path() / "DIR");
  dir.Write("THERE.png", {1});
  fs::create_directory(dir.path() / "nopal");
  fs::copy_file(dir.path() / "DEMO.WAX", dir.path() / "nopal" / "DEMO.WAX");
}

TEST(ExitStatus, EveryProgramEndsAnEventWithItsStatus) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Prepare(dir));
  struct Case {
    std::string event;
    std::string program;
    std::vector<std::string> arguments;
    int status;
    std::string in = ".";       // the working directory, in the scratch directory
    std::string stdoutIs = "";  // "full": standard output is /dev/full
  };
  for (const Case& c : std::vector<Case>{
           {"done", "torven", {"DEMO.WAX"}, 0},
           {"done", "pacview", {"1.PAC"}, 0},
           {"done", "waxview", {"DEMO.WAX"}, 0},
           {"done", "waxgen", {"palette", "NEW.PAL"}, 0},
           {"usage error", "pacview", {"--png=", "1.PAC"}, 2},
           {"usage error", "waxview", {"--frames=", "DEMO.WAX"}, 2},
           {"usage error", "waxgen", {"bogus"}, 2},
           // torven takes the whole line as the name, so an option is a file that is missing.
           {"input missing", "torven", {"--bogus"}, 1},
           {"input missing", "torven", {"NONE.WAX"}, 1},
           {"input missing", "pacview", {"NONE.PAC"}, 1},
           {"input missing", "waxview", {"NONE.WAX"}, 1},
           {"palette missing", "torven", {"DEMO.WAX"}, 1, "nopal"},
           {"palette missing", "waxview", {"--png", "S.png", "DEMO.WAX"}, 1, "nopal"},
           {"palette missing", "waxview", {"--png", "S.png", "--palette", "NO.PAL", "DEMO.WAX"}, 1},
           {"input unreadable", "torven", {"DIR"}, 1},
           {"input unreadable", "pacview", {"DIR"}, 1},
           {"input unreadable", "waxview", {"DIR"}, 1},
           {"output exists", "pacview", {"--png", "THERE.png", "1.PAC"}, 2},
           {"output exists", "waxview", {"--png", "THERE.png", "DEMO.WAX"}, 2},
           {"output exists", "waxgen", {"palette", "RAREDEV.PAL"}, 2},
           {"output cannot be written", "torven", {"DEMO.WAX"}, 2, ".", "full"},
           {"output cannot be written", "pacview", {"1.PAC"}, 2, ".", "full"},
           {"output cannot be written", "waxview", {"DEMO.WAX"}, 2, ".", "full"},
           {"output cannot be written", "pacview", {"--png", "NODIR/S.png", "1.PAC"}, 2},
           {"output cannot be written", "waxview", {"--png", "NODIR/S.png", "DEMO.WAX"}, 2},
           {"output cannot be written", "waxgen", {"palette", "NODIR/X.PAL"}, 2},
           {"content unsound", "torven", {"NEG.WAX"}, 2},
           {"content unsound", "pacview", {"CUT.PAC"}, 2},
           {"content unsound", "waxview", {"NEG.WAX"}, 2},
       }) {
    std::vector<std::string> arguments = c.arguments;
    std::string program = c.program;
    if (!c.stdoutIs.empty()) {
      arguments.insert(arguments.begin(),
                       {"--stdout", c.stdoutIs, "--", ProgramPath(c.program).string()});
      program = TORVEN_RESTRICTED_RUN;
    }
    const auto result = RunProgram(program, arguments, dir.path() / c.in, "\033");
    std::string what = c.event + ": " + c.program;
    for (const std::string& argument : c.arguments) what += " " + argument;
    EXPECT_EQ(result.exitStatus, c.status) << what << "\n" << result.standardError;
  }
}

}  // namespace
}  // namespace torven
