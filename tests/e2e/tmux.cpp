/*
 * Drives a command inside a tmux pane by running the tmux program once per operation and reading
 * back its output. The constructor writes a shell script into the scratch directory and starts a
 * session on a socket named after that directory; later calls address the same socket and session.
 * Script and test then talk through files there: "go" releases a held command, "status" tells that
 * it has ended, and stty.txt holds the terminal modes it left behind.
 */
#include "e2e/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Tests `done` before the clock, so even a zero timeout gets one try; the wait can overrun by one
// pause and one call of `done`.
bool WaitFor(double timeoutSeconds, const auto& done) {
  auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

bool TmuxSession::Available() {
  int status = -1;
  RunCommand({"tmux", "-V"}, &status);
  return status == 0;
}

// dir_ is declared before socket_, so its path already exists when the socket is named.
TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : socket_("torven-" + dir_.path().filename().string()) {
  std::string dir = dir_.path().string();
  // `trap :` lets the shell outlive a Ctrl-C meant for the command and still note its status.
  // Nothing the tests inherit chooses the colours, pictures, preview or locale of what runs here:
  // a command that wants them says so.
  std::ofstream script(dir_.path() / "run.sh");
  // The status is renamed into place only after stty.txt is written, so whoever sees "status"
  // finds both files complete. The trap is a handler, not an ignored signal, so the command itself
  // starts with the default Ctrl-C behaviour.
  script << "unset COLORTERM STY TORVEN_GRAPHICS TORVEN_PREVIEW LC_ALL LC_CTYPE\n"
         << "trap : INT\n"
         << "cd '" << dir << "'\n"
         << command << "\n"
         << "echo $? > status.tmp\n"
         << "stty -a > stty.txt 2>&1\n"
         << "mv status.tmp status\n"
         << "exec sleep 3600\n";
  // Flushes the script before the pane's shell reads it.
  script.close();
  // -f /dev/null keeps the user's tmux configuration out.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-s", "probe", "-x", std::to_string(columns), "-y",
        std::to_string(rows), "sh '" + dir + "/run.sh'"});
}

std::string TmuxSession::AfterGo(const std::string& command) {
  return "while [ ! -e go ]; do sleep 0.02; done; " + command;
}

void TmuxSession::Go() const {
  std::ofstream(dir_.path() / "go");
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

std::string TmuxSession::Tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv);
}

void TmuxSession::SendKeys(const std::vector<std::string>& names) const {
  for (const std::string& name : names) Tmux({"send-keys", "-t", "probe", name});
}

std::string TmuxSession::Capture(bool colours) const {
  if (colours) return Tmux({"capture-pane", "-p", "-e", "-t", "probe"});
  return Tmux({"capture-pane", "-p", "-t", "probe"});
}

bool TmuxSession::WaitForText(const std::string& text, double timeoutSeconds, bool colours) const {
  return WaitFor(timeoutSeconds, [&] { return Capture(colours).find(text) != std::string::npos; });
}

bool TmuxSession::WaitForTextGone(const std::string& text, double timeoutSeconds,
                                  bool colours) const {
  return WaitFor(timeoutSeconds, [&] { return Capture(colours).find(text) == std::string::npos; });
}

std::optional<int> TmuxSession::WaitForExit(double timeoutSeconds) const {
  // Empty means not ended yet; a finished command leaves text such as "130\n", which atoi reads as
  // 130.
  if (!WaitFor(timeoutSeconds, [&] { return !ReadFile("status").empty(); })) return std::nullopt;
  return std::atoi(ReadFile("status").c_str());
}

void TmuxSession::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", "probe", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::Record(const std::string& name) const {
  // With -o, a second call while a recording runs closes it instead of starting another.
  Tmux({"pipe-pane", "-o", "-t", "probe", "cat >> '" + (dir_.path() / name).string() + "'"});
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string value = Tmux({"display-message", "-p", "-t", "probe", format});
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string TmuxSession::ReadFile(const std::string& name) const {
  std::ifstream in(dir_.path() / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ExpectNormalMode(const TmuxSession& session) {
  const std::string stty = session.ReadFile("stty.txt");
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  // The blanks on both sides keep "-echo" and "echoe" from matching.
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  // Flow control, which the browser turns off, is back.
  EXPECT_NE(stty.find(" ixon"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-ixon"), std::string::npos) << stty;
}

TorvenRun::TorvenRun(const std::vector<uint8_t>& wax) {
  dir.Write("DEMO.WAX", wax);
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
}

std::string TorvenRun::Command(const std::string& environment) const {
  // The parentheses confine the cd, since run.sh writes its status by relative path. exec keeps
  // the inner shell's process number, so "pid" names torven itself.
  return "(cd '" + dir.path().string() + "' && TERM=xterm-256color LANG=C.UTF-8 " + environment +
         " sh -c 'echo $$ > pid; exec \"" + ProgramPath("torven").string() + "\" demo.wax')";
}

std::string TorvenRun::Pid() const {
  std::ifstream in(dir.path() / "pid");
  std::string pid;
  in >> pid;
  return pid;
}

long ProcessorTicks(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command's name in parentheses may hold blanks; fields 14 and 15 are counted after it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // Skipping ") " lands on field 3, the state, hence the starting index; fields 14 and 15 of 120
  // and 30 give 150.
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::atol(field.c_str());
  }
  return ticks;
}

}  // namespace torven::testing
