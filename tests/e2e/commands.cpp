/*
 * Starts other programs with fork and execvp, collecting their standard output through a pipe
 * until it closes and then their exit status; HasPrograms runs a shell loop this way and keeps
 * just the status.
 */
#include "e2e/commands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/run_program.h"

namespace torven::testing {

std::string RunCommand(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) {
    if (status) *status = -1;
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");  // a private server, even when the tests run inside tmux
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails, so the caller sees status 127.
    _exit(127);
  }
  // If the parent kept this write end open, the read loop would wait for ever for the end of the
  // output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  if (status) *status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return text;
}

bool HasPrograms(const std::string& names) {
  int status = -1;
  RunCommand({"sh", "-c", "for p in " + names + "; do command -v \"$p\" || exit 1; done"}, &status);
  return status == 0;
}

std::filesystem::path TestProgramPath(const std::string& name) {
  return ProgramPath("torven").parent_path().parent_path() / "tests" / name;
}

}  // namespace torven::testing
