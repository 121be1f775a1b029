// The terminal presentation where threads are scarce: the probe in a tmux pane under a process
// limit of its own (a user id nobody else uses), with a picture on the screen when a stop comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/tmux.h"
#include "support/run_program.h"

namespace torven::testing {
namespace {

TEST(ScarceThreadsTest, APictureNeverKeepsAStopSignalWaiting) {
  SKIP_WITHOUT_TMUX();
  // A process limit holds for one user; only root can run the probe as a user of its own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the probe under a user id of its own";
  int status = -1;
  RunCommand({"setpriv", "--version"}, &status);
  if (status != 0) GTEST_SKIP() << "setpriv is not installed";

  // 1: the probe's own thread only, so no picture thread; 2: the picture thread, but nothing more.
  for (int processes : {1, 2}) {
    SCOPED_TRACE("processes " + std::to_string(processes));
    const std::string user = std::to_string(40000 + getpid() % 20000);
    // The probe starts once its directory is open to its user, so that it can write its pid.
    TmuxSession session(TmuxSession::AfterGo(
        "echo before; "
        "TERM=xterm-256color LANG=C.UTF-8 COLORTERM=truecolor "
        // The leak check at exit needs a thread of its own, which the limit does not leave.
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
        "setpriv --reuid=" +
        user + " --regid=" + user +
        " --clear-groups "
        "prlimit --nproc=" +
        std::to_string(processes) + " '" + TestProgramPath("terminal_probe").string() + "' pid"));
    std::filesystem::permissions(session.Dir().path(), std::filesystem::perms::all);
    session.Go();
    ASSERT_TRUE(session.WaitForText("TORVEN terminal probe")) << session.Capture();
    session.SendKeys({"g"});
    ASSERT_TRUE(session.WaitForText("\x1b[48;2;255;0;0m", 10, true)) << session.Capture(true);

    const int pid = std::atoi(session.ReadFile("pid").c_str());
    ASSERT_GT(pid, 1) << "no pid written";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(session.WaitForExit(5), 128 + SIGTERM) << session.Capture();
    EXPECT_EQ(session.Format("#{alternate_on}"), "0");
    EXPECT_NE(session.Capture().find("before"), std::string::npos) << session.Capture();
  }
}

}  // namespace
}  // namespace torven::testing
