// The real program on a small valid WAX file cut short at every length and with single bytes
// changed all through it. Every run must end cleanly: the summary (0) or a refusal of the file (2),
// within a second of processor time, with only whole PAC files left, each of which pacview reads as
// sound.
//
// Status 1 is not accepted: it means a file is missing or cannot be read, and a damaged file still
// exists and reads (an empty file too); a 1 here would be a misreported fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pac_checks.h"
#include "support/child_process.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using waxgen::CellCoding;
using Bytes = std::vector<uint8_t>;

waxgen::WaxFrame Frame(int width, int height, CellCoding coding, int32_t fmeId1 = 0) {
  return waxgen::Frame(PatternPicture(width, height), coding, fmeId1);
}

// A few frames of both codings, one rejected, one sharing another's cell.
Bytes SmallWax() {
  waxgen::WaxDescription description =
      waxgen::SimpleWax({Frame(3, 4, CellCoding::kPlain), Frame(6, 5, CellCoding::kCoded),
                         Frame(1, 1, CellCoding::kPlain), Frame(4, 7, CellCoding::kCoded),
                         Frame(2, 2, CellCoding::kPlain, 1)});
  description.frames.push_back(description.frames[1]);
  description.frames.back().shareCellOf = 1;
  description.sequences[0].push_back(5);
  description.frameCount = 6;
  return waxgen::BuildWax(description);
}

struct Case {
  std::string name;
  Bytes wax;
};

std::vector<Case> HostileCases(const Bytes& wax) {
  std::vector<Case> cases;
  for (size_t length = 0; length < wax.size(); ++length) {
    cases.push_back({"cut to " + std::to_string(length) + " bytes",
                     Bytes(wax.begin(), wax.begin() + static_cast<std::ptrdiff_t>(length))});
  }
  // Every byte gets values that reach the limits of its field: zero, all ones, the sign bit, and
  // its own value + 1.
  for (size_t position = 0; position < wax.size(); ++position) {
    for (int value : {0x00, 0xFF, 0x80, -1}) {
      Bytes damaged = wax;
      damaged[position] =
          value < 0 ? static_cast<uint8_t>(wax[position] + 1) : static_cast<uint8_t>(value);
      if (damaged == wax) continue;
      cases.push_back(
          {"byte " + std::to_string(position) + " set to " + std::to_string(damaged[position]),
           std::move(damaged)});
    }
  }
  return cases;
}

// What is wrong with one run, or an empty text.
std::string RunOne(const Case& c, const Bytes& palette) {
  ScratchDir dir;
  dir.Write("X.WAX", c.wax);
  dir.Write("RAREDEV.PAL", palette);
  Child torven(ProgramPath("torven"), {"X.WAX"}, dir.path(), "\033OP");
  ChildResult result = torven.Wait(10);
  std::string problems;
  if (result.exitStatus != 0 && result.exitStatus != 2) {
    problems += " exit status " + std::to_string(result.exitStatus) + ";";
  }
  // Processor time, not the clock: the runs share every core, and a loaded machine stretches the
  // clock but not the work; a run that hangs is killed by Wait and shows as status -1.
  if (result.processorSeconds > 1.0)
    problems += " used " + std::to_string(result.processorSeconds) + " s of processor time;";

  problems += CheckOnlyWholePacFiles(dir, {"X.WAX", "RAREDEV.PAL"});
  if (problems.empty()) return {};
  return c.name + ":" + problems + " screen:\n" + result.standardOutput.substr(0, 600);
}

// Runs `count` jobs on every core; returns the texts the jobs returned that were not empty.
std::vector<std::string> RunInParallel(size_t count,
                                       const std::function<std::string(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) {
        std::string failure = job(i);
        if (failure.empty()) continue;
        std::lock_guard lock(mutex);
        failures.push_back(std::move(failure));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return failures;
}

TEST(HostileFiles, TheValidFileConvertsWhole) {
  ScratchDir dir;
  dir.Write("X.WAX", SmallWax());
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  ProgramResult result = RunProgram("torven", {"X.WAX"}, dir.path(), "\033OP");
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_NE(result.standardOutput.find(" 1 frames were rejected."), std::string::npos)
      << result.standardOutput;
  EXPECT_NE(result.standardOutput.find(" 1 PAC files created 5 total frames saved"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.PAC", "RAREDEV.PAL", "X.WAX"}));
}

TEST(HostileFiles, CutAndDamagedFilesEndCleanly) {
  const Bytes palette = waxgen::DemoPalette();
  const std::vector<Case> cases = HostileCases(SmallWax());
  ASSERT_GT(cases.size(), 1000u);
  std::vector<std::string> failures =
      RunInParallel(cases.size(), [&](size_t i) { return RunOne(cases[i], palette); });
  std::sort(failures.begin(), failures.end());
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 15); ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases.size() << " runs failed";
}

// A loop of symbolic links, as the file or on the way to it, is one sentence in every program.
TEST(HostileFiles, ALoopOfSymbolicLinksIsSaidAlikeByEveryProgram) {
  struct Run {
    std::string program;
    std::vector<std::string> arguments;
    std::string line;  // on standard error
  };
  const std::string kLoop = " leads through a loop of symbolic links\n";
  for (const Run& c :
       {Run{"torven", {"LOOP.WAX"}, "torven: LOOP.WAX" + kLoop},
        {"torven", {"loop/x.wax"}, "torven: LOOP/X.WAX" + kLoop},
        {"torven", {"X.WAX"}, "torven: RAREDEV.PAL" + kLoop},
        {"pacview", {"LOOP.PAC"}, "pacview: LOOP.PAC" + kLoop},
        {"pacview", {"--png", "OUT.PNG", "loop/x.pac"}, "pacview: loop/x.pac" + kLoop},
        {"waxview", {"LOOP.WAX"}, "waxview: LOOP.WAX" + kLoop},
        {"waxview", {"--frames", "out", "loop/x.wax"}, "waxview: loop/x.wax" + kLoop}}) {
    ScratchDir dir;
    dir.Write("X.WAX", SmallWax());
    for (const char* name : {"LOOP.WAX", "LOOP.PAC", "loop", "RAREDEV.PAL"}) {
      std::filesystem::create_symlink(name, dir.path() / name);
    }
    const ProgramResult result = RunProgram(c.program, c.arguments, dir.path(), "\033OP");
    const std::string label = c.program + " " + c.arguments.back();
    EXPECT_NE(result.exitStatus, 0) << label;
    EXPECT_EQ(result.standardError, c.line) << label;
  }
}

}  // namespace
}  // namespace torven::testing
