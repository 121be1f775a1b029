/*
 * Runs a program with its three standard streams on pipes and gathers its output, exit status and
 * times. The constructor forks, executes the program and feeds it the input; Wait then drains both
 * output pipes until they close or the time is up, and reaps the child. The descriptors and pid_
 * carry the state between these calls, with -1 for closed or already reaped, so the destructor
 * kills and reaps just a child that Wait has not collected.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace torven::testing {

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Child::Child(const std::filesystem::path& binary, const std::vector<std::string>& arguments,
             const std::filesystem::path& workingDirectory, const std::string& input,
             bool keepInputOpen) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> strings = {binary.string()};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into strings, which must not change from here until execv.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = workingDirectory.string();

  startSeconds_ = NowSeconds();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The copies made by dup2 lose the close-on-exec flag, so the three streams survive execv
    // while the original pipe ends close.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // If the parent kept the write ends of the outputs, Wait would never read their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
  // A child that exits without reading all its input then makes write fail, which ends the loop
  // below, instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(input_, input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (!keepInputOpen) CloseInput();
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, output_, error_}) {
    if (fd >= 0) close(fd);
  }
}

void Child::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

void Child::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

ChildResult Child::Wait(double timeoutSeconds) {
  ChildResult result;
  const double deadline = NowSeconds() + timeoutSeconds;
  bool killed = false;
  while (output_ >= 0 || error_ >= 0) {
    double left = deadline - NowSeconds();
    if (left <= 0) {
      kill(pid_, SIGKILL);
      killed = true;
      break;
    }
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    // The extra millisecond rounds up, so 0.4 ms left waits 1 ms instead of spinning on a zero
    // timeout. A closed stream has descriptor -1, which poll ignores.
    if (poll(fds, 2, static_cast<int>(left * 1000) + 1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      int& fd = i == 0 ? output_ : error_;
      if (n <= 0) {
        close(fd);
        fd = -1;
        continue;
      }
      (i == 0 ? result.standardOutput : result.standardError)
          .append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid_, &status, 0, &usage);
  result.seconds = NowSeconds() - startSeconds_;
  result.processorSeconds =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  pid_ = -1;
  if (killed) {
    result.exitStatus = -1;
  } else {
    // An exit with 3 gives 3, and death by SIGKILL, signal 9, gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace torven::testing
