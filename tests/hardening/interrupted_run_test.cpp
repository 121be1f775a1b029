// A long conversion stopped by SIGINT or SIGTERM at seeded random moments: the program ends with
// 128 + the signal, leaves only whole PAC files (pacview reads each as sound) and no temporary
// file; run in a terminal, it gives the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

class InterruptedRun : public ::testing::Test {
 protected:
  // One long file for every case: 6000 frames of up to 99 x 99, 188 PAC files.
  static void SetUpTestSuite() {
    shared_ = new ScratchDir;
    shared_->Write("LONG.WAX", waxgen::BuildWax(waxgen::GeneratedWax(6000, 99, 7)));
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

  static ScratchDir* shared_;
};

ScratchDir* InterruptedRun::shared_ = nullptr;

TEST_F(InterruptedRun, StopsBetweenFramesLeavingWholeFiles) {
  // The moment is counted in PAC files written, so that it falls inside the conversion however
  // fast the build is, and then moved by up to a few milliseconds.
  struct Stop {
    int signal;
    int afterFile;
    double delaySeconds;
  };
  std::mt19937 random(20240917);
  std::uniform_int_distribution<int> file(1, 120);
  std::uniform_real_distribution<double> delay(0.0, 0.003);
  std::vector<Stop> stops;
  for (int i = 0; i < 12; ++i) {
    const int afterFile = file(random);
    stops.push_back({i % 2 == 0 ? SIGINT : SIGTERM, afterFile, delay(random)});
  }

  std::vector<std::thread> threads;
  std::vector<std::string> labels(stops.size());
  std::vector<ChildResult> results(stops.size());
  std::vector<int> converting(stops.size(), 0);  // not vector<bool>: threads write it
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  for (size_t i = 0; i < stops.size(); ++i) {
    dirs.push_back(std::make_unique<ScratchDir>());
    Prepare(*dirs.back());
  }
  for (size_t i = 0; i < stops.size(); ++i) {
    threads.emplace_back([&, i] {
      const ScratchDir& dir = *dirs[i];
      Child torven(ProgramPath("torven"), {"LONG.WAX"}, dir.path(), "\033OP");
      converting[i] = AwaitFile(dir.path() / (std::to_string(stops[i].afterFile) + ".PAC"), 60);
      Sleep(stops[i].delaySeconds);
      torven.Signal(stops[i].signal);
      results[i] = torven.Wait(20);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < stops.size(); ++i) {
    std::ostringstream label;
    label << (stops[i].signal == SIGINT ? "SIGINT" : "SIGTERM") << " " << stops[i].delaySeconds
          << " s after " << stops[i].afterFile << ".PAC";
    EXPECT_TRUE(converting[i]) << label.str() << ": that PAC file never appeared";
    EXPECT_EQ(results[i].exitStatus, 128 + stops[i].signal)
        << label.str() << "\n"
        << results[i].standardOutput << results[i].standardError;
    ExpectOnlyWholePacFiles(*dirs[i], label.str());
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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

  EXPECT_EQ(session.WaitForExit(20), 130) << session.Capture();
  const std::string modes = session.ReadFile("stty.txt");
  EXPECT_TRUE(HasWord(modes, "icanon")) << modes;
  EXPECT_TRUE(HasWord(modes, "echo")) << modes;
  ExpectOnlyWholePacFiles(dir, "in tmux");
}

}  // namespace
}  // namespace torven::testing
