#include "terminal/detail/curses_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace torven::terminal {
namespace {

// The most curses writes in one go is a whole repaint of the 80 x 25 screen, a few KB; the pipe
// holds much more, since curses writes on the thread that empties it and would wait for ever.
constexpr int kLeastPipeBytes = 64 * 1024;
constexpr int kPipeBytes = 1024 * 1024;

// Points `fd` at `to` for as long as it lives.
class Pointed {
 public:
  Pointed(int fd, int to, int back) : fd_(fd), back_(back), done_(dup3(to, fd, O_CLOEXEC) >= 0) {}
  ~Pointed() {
    if (done_) dup3(back_, fd_, O_CLOEXEC);
  }
  Pointed(const Pointed&) = delete;
  Pointed& operator=(const Pointed&) = delete;
  bool Done() const { return done_; }

 private:
  int fd_, back_;
  bool done_;
};

}  // namespace

CursesOutput::CursesOutput(int terminalFd) {
  const int own = fcntl(terminalFd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return;
  file_ = fdopen(own, "w");
  if (file_ == nullptr) {
    close(own);
    return;
  }
  terminal_ = fcntl(terminalFd, F_DUPFD_CLOEXEC, 3);
  if (terminal_ < 0 || pipe2(pipe_, O_CLOEXEC) != 0) return;
  fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
  fcntl(pipe_[1], F_SETPIPE_SZ, kPipeBytes);
  if (fcntl(pipe_[1], F_GETPIPE_SZ) < kLeastPipeBytes) {
    close(pipe_[0]);
    close(pipe_[1]);
    pipe_[0] = pipe_[1] = -1;
  }
}

CursesOutput::~CursesOutput() {
  if (file_ != nullptr) std::fclose(file_);
  for (int fd : {terminal_, pipe_[0], pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string CursesOutput::Catch(const std::function<void()>& draw) {
  if (pipe_[1] < 0 || terminal_ < 0) {
    draw();
    return {};
  }
  {
    const Pointed intoPipe(fileno(file_), pipe_[1], terminal_);
    draw();
    if (!intoPipe.Done()) return {};
  }
  std::string caught;
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(pipe_[0], buffer, sizeof buffer);
    if (count > 0) {
      caught.append(buffer, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return caught;
}

}  // namespace torven::terminal
