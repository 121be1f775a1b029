// A long conversion, and pacview taking out its frames, stopped by signals at seeded random
// moments, on file systems with and without unnamed files: the program ends with 128 + the signal
// (or 0, when its last file was written before the signal came) and leaves only whole files (PAC
// files pacview reads as sound, pictures byte for byte as an uninterrupted run makes them) and no
// temporary file; even SIGKILL leaves none where there are unnamed files, and where there are
// neither unnamed files nor links it leaves whole PAC files and hidden temporaries that the next
// run clears. Run in a terminal, torven gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "pac_checks.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

namespace fs = std::filesystem;

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Waits until `path` exists; false after `timeoutSeconds`.
bool AwaitFile(const fs::path& path, double timeoutSeconds) {
  const double deadline = NowSeconds() + timeoutSeconds;
  while (!fs::exists(path)) {
    if (NowSeconds() > deadline) return false;
    Sleep(0.0002);
  }
  return true;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InterruptedRun : public ::testing::Test {
 protected:
  // One long file for every case: 6000 frames of up to 99 x 99, 188 PAC files.
  static void SetUpTestSuite() {
    shared_ = new ScratchDir;
    shared_->Write("LONG.WAX", waxgen::BuildWax(waxgen::GeneratedWax(6000, 99, 7)));
  }

  // The PAC files of the long file, and the pictures pacview takes out of them uninterrupted.
  static void MakePacFilesAndPictures() {
    if (!pacFiles_.empty()) return;
    ScratchDir dir;
    Prepare(dir);
    ASSERT_EQ(RunProgram("torven", {"LONG.WAX"}, dir.path(), "\033OP", 60).exitStatus, 0);
    for (const std::string& name : dir.Names()) {
      if (PacNumber(name) == 0) continue;
      fs::copy_file(dir.path() / name, shared_->path() / name);
      pacFiles_.push_back((shared_->path() / name).string());
    }
    std::vector<std::string> arguments = {"--frames", (shared_->path() / "pictures").string()};
    arguments.insert(arguments.end(), pacFiles_.begin(), pacFiles_.end());
    ASSERT_EQ(RunProgram("pacview", arguments, dir.path(), "", 120).exitStatus, 0);
    // The last file's pictures come last, in the order of their records.
    const std::string lastStem = fs::path(pacFiles_.back()).stem().string() + "-";
    for (const fs::directory_entry& entry : fs::directory_iterator(shared_->path() / "pictures")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(lastStem)) lastPicture_ = std::max(lastPicture_, name);
    }
    ASSERT_FALSE(lastPicture_.empty());
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  // A working directory with the long file (linked) and the palette.
  static void Prepare(const ScratchDir& dir) {
    fs::create_symlink(shared_->path() / "LONG.WAX", dir.path() / "LONG.WAX");
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  }

  static void ExpectOnlyWholePacFiles(const ScratchDir& dir, const std::string& label) {
    EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"LONG.WAX", "RAREDEV.PAL"}), "") << label;
  }

  static constexpr int kLongPacFiles = 188;

  static ScratchDir* shared_;
  static std::vector<std::string> pacFiles_;
  static std::string lastPicture_;  // the picture pacview writes last
};

ScratchDir* InterruptedRun::shared_ = nullptr;
std::vector<std::string> InterruptedRun::pacFiles_;
std::string InterruptedRun::lastPicture_;

// The command line that runs `program` through restricted_run, without unnamed files unless
// `unnamed` and without links or renames that refuse to replace unless `links`, with every signal
// at its default, on one processor (the `cpu`th) when given: a conversion on all of them can end
// before a stop counted in files reaches it.
std::vector<std::string> Restricted(bool unnamed, const std::string& program,
                                    const std::vector<std::string>& arguments, int cpu = -1,
                                    bool links = true) {
  std::vector<std::string> all;
  if (!unnamed) all.push_back("--no-unnamed-files");
  if (!links) all.push_back("--no-links");
  if (cpu >= 0) {
    all.push_back("--one-cpu");
    all.push_back(std::to_string(cpu));
  }
  all.push_back("--");
  all.push_back(ProgramPath(program).string());
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

struct Stop {
  int signal;
  bool unnamed;
  int afterFile;  // the stop comes this many output files into the run
  double delaySeconds;
};

// `perSignal` stops for every signal in `signals`, on file systems with and without unnamed files,
// each at a seeded moment: counted in files written, so that it falls inside the run however fast
// the build is, then moved by up to a few milliseconds.
std::vector<Stop> SeededStops(const std::vector<int>& signals, int perSignal, int lastFile,
                              uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> file(1, lastFile);
  std::uniform_real_distribution<double> delay(0.0, 0.003);
  std::vector<Stop> stops;
  for (bool unnamed : {true, false}) {
    for (int signal : signals) {
      for (int n = 0; n < perSignal; ++n) {
        stops.push_back({signal, unnamed, file(random), delay(random)});
      }
    }
  }
  return stops;
}

std::string Label(const Stop& stop, const std::string& what) {
  std::ostringstream label;
  label << strsignal(stop.signal) << " " << stop.delaySeconds << " s after " << what
        << (stop.unnamed ? "" : ", without unnamed files");
  return label.str();
}

struct StopResult {
  ChildResult child;
  bool reached = false;  // the awaited file appeared
  // The run's last file was there once the signal had been sent: the run may have ended first.
  // The awaited file is seen late whenever the test's thread waits for a processor, so a stop
  // counted in files can come after the last one.
  bool endedFirst = false;
};

// Runs `start(i)` for every stop on its own thread, waits for `awaited(i)`, then signals it.
std::vector<StopResult> RunStops(const std::vector<Stop>& stops,
                                 const std::function<std::unique_ptr<Child>(size_t)>& start,
                                 const std::function<fs::path(size_t)>& awaited,
                                 const std::function<fs::path(size_t)>& lastFile) {
  std::vector<StopResult> results(stops.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < stops.size(); ++i) {
    threads.emplace_back([&, i] {
      std::unique_ptr<Child> child = start(i);
      results[i].reached = AwaitFile(awaited(i), 60);
      Sleep(stops[i].delaySeconds);
      child->Signal(stops[i].signal);
      // Looked at after the signal is sent: a file not there yet is published after the signal
      // came, and then the run must stop.
      results[i].endedFirst = fs::exists(lastFile(i));
      results[i].child = child->Wait(20);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

// The exit status a stop must end with: 128 + the signal, or 0 from a run that had written its
// last file before the signal came.
void ExpectStopped(const Stop& stop, const StopResult& result, const std::string& label) {
  const int status = result.child.exitStatus;
  if (result.endedFirst && status == 0) return;
  EXPECT_EQ(status, 128 + stop.signal) << label << "\n"
                                       << result.child.standardOutput << result.child.standardError;
}

TEST_F(InterruptedRun, StopsBetweenFramesLeavingWholeFiles) {
  std::vector<Stop> stops =
      SeededStops({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT, SIGKILL},
                  3, 100, 20240917);
  // Nothing removes a named temporary after SIGKILL; only unnamed files leave nothing then.
  std::erase_if(stops, [](const Stop& stop) { return stop.signal == SIGKILL && !stop.unnamed; });
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  for (size_t i = 0; i < stops.size(); ++i) {
    dirs.push_back(std::make_unique<ScratchDir>());
    Prepare(*dirs.back());
  }
  const std::vector<StopResult> results = RunStops(
      stops,
      [&](size_t i) {
        return std::make_unique<Child>(
            TORVEN_RESTRICTED_RUN,
            Restricted(stops[i].unnamed, "torven", {"LONG.WAX"}, static_cast<int>(i)),
            dirs[i]->path(), "\033OP");
      },
      [&](size_t i) { return dirs[i]->path() / (std::to_string(stops[i].afterFile) + ".PAC"); },
      [&](size_t i) { return dirs[i]->path() / (std::to_string(kLongPacFiles) + ".PAC"); });

  for (size_t i = 0; i < stops.size(); ++i) {
    const std::string label = Label(stops[i], std::to_string(stops[i].afterFile) + ".PAC");
    EXPECT_TRUE(results[i].reached) << label << ": that PAC file never appeared";
    ExpectStopped(stops[i], results[i], label);
    ExpectOnlyWholePacFiles(*dirs[i], label);
  }
}

// Where there are neither unnamed files nor links nor renames that refuse to replace (FUSE FAT and
// exFAT), a SIGKILL at any moment leaves whole PAC files and at most hidden temporaries; the next
// run in that folder removes those and takes the next numbers.
TEST_F(InterruptedRun, KilledWhereOnlyRenamesReplaceLeavesNoPartOfAPacFile) {
  std::vector<Stop> stops = SeededStops({SIGKILL}, 8, 150, 20250301);
  std::erase_if(stops, [](const Stop& stop) { return stop.unnamed; });
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  for (size_t i = 0; i < stops.size(); ++i) {
    dirs.push_back(std::make_unique<ScratchDir>());
    Prepare(*dirs.back());
    // Two files for the run after the kill, which 200 names leave room for.
    dirs.back()->Write("NEXT.WAX", waxgen::BuildWax(waxgen::GeneratedWax(40, 30, 3)));
  }
  const std::vector<StopResult> results = RunStops(
      stops,
      [&](size_t i) {
        return std::make_unique<Child>(
            TORVEN_RESTRICTED_RUN,
            Restricted(false, "torven", {"LONG.WAX"}, static_cast<int>(i), false), dirs[i]->path(),
            "\033OP");
      },
      [&](size_t i) { return dirs[i]->path() / (std::to_string(stops[i].afterFile) + ".PAC"); },
      [&](size_t i) { return dirs[i]->path() / (std::to_string(kLongPacFiles) + ".PAC"); });

  const std::set<std::string> inputs = {"LONG.WAX", "NEXT.WAX", "RAREDEV.PAL"};
  for (size_t i = 0; i < stops.size(); ++i) {
    const std::string label = Label(stops[i], std::to_string(stops[i].afterFile) + ".PAC");
    EXPECT_TRUE(results[i].reached) << label << ": that PAC file never appeared";
    ExpectStopped(stops[i], results[i], label);
    std::set<std::string> left = inputs;
    for (const std::string& name : dirs[i]->Names()) {
      if (name.starts_with(".torven-")) left.insert(name);
    }
    EXPECT_EQ(CheckOnlyWholePacFiles(*dirs[i], left), "") << label;
    const ProgramResult next =
        RunProgram(TORVEN_RESTRICTED_RUN, Restricted(false, "torven", {"NEXT.WAX"}, -1, false),
                   dirs[i]->path(), "\033OP", 60);
    EXPECT_EQ(next.exitStatus, 0) << label << "\n" << next.standardOutput << next.standardError;
    EXPECT_EQ(CheckOnlyWholePacFiles(*dirs[i], inputs), "") << label << ", after the next run";
  }
}

TEST_F(InterruptedRun, StopsPacviewBetweenPicturesLeavingWholeOnes) {
  MakePacFilesAndPictures();
  const fs::path reference = shared_->path() / "pictures";
  std::vector<Stop> stops =
      SeededStops({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}, 2, 120, 20250101);
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  for (size_t i = 0; i < stops.size(); ++i) dirs.push_back(std::make_unique<ScratchDir>());
  const std::vector<StopResult> results = RunStops(
      stops,
      [&](size_t i) {
        std::vector<std::string> arguments = {"--frames", "out"};
        arguments.insert(arguments.end(), pacFiles_.begin(), pacFiles_.end());
        return std::make_unique<Child>(TORVEN_RESTRICTED_RUN,
                                       Restricted(stops[i].unnamed, "pacview", arguments),
                                       dirs[i]->path(), "");
      },
      [&](size_t i) {
        return dirs[i]->path() / "out" / (std::to_string(stops[i].afterFile) + "-01.png");
      },
      [&](size_t i) { return dirs[i]->path() / "out" / lastPicture_; });

  for (size_t i = 0; i < stops.size(); ++i) {
    const std::string label = Label(stops[i], std::to_string(stops[i].afterFile) + "-01.png");
    EXPECT_TRUE(results[i].reached) << label << ": that picture never appeared";
    ExpectStopped(stops[i], results[i], label);
    size_t pictures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirs[i]->path() / "out")) {
      const std::string name = entry.path().filename().string();
      ++pictures;
      EXPECT_TRUE(fs::exists(reference / name)) << label << ": left " << name;
      if (fs::exists(reference / name)) {
        EXPECT_TRUE(ReadText(entry.path()) == ReadText(reference / name))
            << label << ": " << name << " is not whole";
      }
    }
    EXPECT_GT(pictures, 0u) << label;
    EXPECT_EQ(dirs[i]->Names(), std::vector<std::string>{"out"}) << label;
  }
}

TEST_F(InterruptedRun, StopsWhileTheBrowserWaits) {
  for (int signal : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    Prepare(dir);
    Child torven(ProgramPath("torven"), {"LONG.WAX"}, dir.path(), "", /*keepInputOpen=*/true);
    Sleep(0.3);
    torven.Signal(signal);
    ChildResult result = torven.Wait(10);
    EXPECT_EQ(result.exitStatus, 128 + signal) << result.standardOutput << result.standardError;
    ExpectOnlyWholePacFiles(dir, "in the browser");
  }
}

bool HasWord(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  std::string w;
  while (words >> w) {
    if (w == word) return true;
  }
  return false;
}

TEST_F(InterruptedRun, GivesTheTerminalBackWhenStoppedInTmux) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux not installed";
  ScratchDir dir;
  ScratchDir control;
  Prepare(dir);
  const fs::path pidFile = control.path() / "pid";
  // The inner shell records its pid and becomes torven; the session notes the status and modes.
  TmuxSession session("(cd '" + dir.path().string() + "' && sh -c 'echo $$ > " + pidFile.string() +
                      ".tmp && mv " + pidFile.string() + ".tmp " + pidFile.string() + " && exec " +
                      ProgramPath("torven").string() + " LONG.WAX')");
  ASSERT_TRUE(AwaitFile(pidFile, 10));
  const pid_t pid = std::stoi(ReadText(pidFile));

  ASSERT_TRUE(session.WaitForText("F1 = WAX to PAC")) << session.Capture();
  session.SendKeys({"F1"});
  ASSERT_TRUE(AwaitFile(dir.path() / "40.PAC", 60)) << session.Capture();
  kill(pid, SIGINT);
  // A run on every processor may have written its last file before the signal came.
  const bool endedFirst = fs::exists(dir.path() / (std::to_string(kLongPacFiles) + ".PAC"));

  const std::optional<int> status = session.WaitForExit(20);
  if (!endedFirst || status != 0) {
    EXPECT_EQ(status, 130) << session.Capture();
  }
  const std::string modes = session.ReadFile("stty.txt");
  EXPECT_TRUE(HasWord(modes, "icanon")) << modes;
  EXPECT_TRUE(HasWord(modes, "echo")) << modes;
  ExpectOnlyWholePacFiles(dir, "in tmux");
}

}  // namespace
}  // namespace torven::testing
