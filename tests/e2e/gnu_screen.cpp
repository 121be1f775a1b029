#include "e2e/gnu_screen.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The process id keeps test processes apart, the counter the sessions within one. The name must
// exist before the pane starts, as the pane's command contains it.
std::string SessionName() {
  static std::atomic<int> count{0};
  return "torven-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// screen with `arguments`, given at most a few seconds: a query that meets the session as it
// starts or quits may never be answered, and a test that waited on it would be killed by its
// time limit with its sessions left behind. Nothing when screen fails or gives no answer in time.
std::optional<std::string> Screen(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"timeout", "5", "screen"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int status = -1;
  std::string said = RunCommand(argv, &status);
  if (status != 0) return std::nullopt;
  return said;
}

}  // namespace

bool ScreenSession::Available() {
  int status = -1;
  RunCommand({"screen", "-v"}, &status);
  return status == 0 && TmuxSession::Available();
}

// The pane waits for the window's script, which is written once the scratch directory exists.
ScreenSession::ScreenSession(const std::string& command, int columns, int rows)
    : name_(SessionName()),
      pane_("while [ ! -e window.sh ]; do sleep 0.02; done; LANG=C.UTF-8 env -u TMUX screen -S " +
                name_ + " -c screen.rc sh window.sh",
            columns, rows) {
  const std::string dir = pane_.Dir().path().string();
  // Answers to queries would stand for seconds in the last row. Without autodetach, the session
  // ends with its pane however the test ends, so none is left detached.
  std::ofstream(dir + "/screen.rc") << "startup_message off\nmsgwait 0\nautodetach off\n";
  std::ofstream script(dir + "/window.sh.tmp");
  // `trap :` lets the shell outlive a Ctrl-C meant for the command and still note its status.
  script << "trap : INT\n"
         << "cd '" << dir << "'\n"
         << command << "\n"
         << "echo $? > window-status.tmp\n"
         << "mv window-status.tmp window-status\n"
         // The window stays to be read while the test lives, and goes soon after it.
         << "while kill -0 " << getpid() << " 2>/dev/null; do sleep 0.5; done\n";
  script.close();
  std::rename((dir + "/window.sh.tmp").c_str(), (dir + "/window.sh").c_str());
  // Up once it answers.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!Title() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The quit is only sent: the session is waited for until screen no longer lists it (a listing asks
// the session nothing), so that it has ended before its pane goes.
ScreenSession::~ScreenSession() {
  Query({"-X", "quit"});
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const std::optional<std::string> listed = Screen({"-ls", name_});
    if (!listed || listed->find("." + name_ + "\t") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> ScreenSession::Query(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"-S", name_, "-p", "0"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return Screen(all);
}

std::optional<std::string> ScreenSession::Hardstatus() const {
  return Query({"-Q", "windows", "%h"});
}

std::optional<std::string> ScreenSession::Title() const {
  return Query({"-Q", "title"});
}

std::optional<int> ScreenSession::WaitForExit(double timeoutSeconds) const {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // The script moves its finished file to this name, so a status that can be read is complete;
  // empty text means the command has not ended yet.
  while (pane_.ReadFile("window-status").empty()) {
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::atoi(pane_.ReadFile("window-status").c_str());
}

}  // namespace torven::testing
