// A program of ours run as a child process that a test can signal while it runs. Its pipes are
// close-on-exec, so children started from several threads at once hold no ends of each other's
// pipes (a child holding another's input would keep it from ever seeing the end of its input).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace torven::testing {

struct ChildResult {
  int exitStatus = -1;          // 128 + signal when killed by one; -1 when it had to be killed
  double seconds = 0;           // from the start to the exit
  double processorSeconds = 0;  // user and system time of all its threads
  std::string standardOutput;
  std::string standardError;
};

class Child {
 public:
  /// Starts `binary` with `arguments` in `workingDirectory` and writes `input` to its standard
  /// input, which is then closed unless `keepInputOpen`.
  Child(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
        const std::filesystem::path& workingDirectory, const std::string& input,
        bool keepInputOpen = false);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  /// Kills the child if it still runs.
  ~Child();

  /// Sends `signal` to the child.
  void Signal(int signal) const;
  /// Closes its standard input (the end of its input).
  void CloseInput();
  /// Reads its output until it exits; kills it after `timeoutSeconds`.
  ChildResult Wait(double timeoutSeconds);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  double startSeconds_ = 0;
};

/// Seconds on a steady clock.
double NowSeconds();

}  // namespace torven::testing
