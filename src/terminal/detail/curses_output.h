// What curses writes, caught on its way to the terminal: curses is given a descriptor of the
// terminal of its own, which points into a pipe while curses draws, so that its bytes join the
// drain's and a terminal that stops taking output never holds the program. The rest of the time it
// is the terminal, for curses' modes and its size. Used by the curses presentation.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace torven::terminal {

class CursesOutput {
 public:
  /// For the terminal on `terminalFd`; File() is nothing when no descriptor could be made.
  explicit CursesOutput(int terminalFd);
  ~CursesOutput();
  CursesOutput(const CursesOutput&) = delete;
  CursesOutput& operator=(const CursesOutput&) = delete;

  /// The stream to hand to curses as its output, or nullptr.
  FILE* File() const { return file_; }
  /// Runs `draw`, whose curses calls write into the pipe, and returns what they wrote. Where no
  /// pipe could be made curses writes to the terminal itself, and nothing is returned.
  std::string Catch(const std::function<void()>& draw);

 private:
  FILE* file_ = nullptr;  // on the descriptor curses writes to
  int terminal_ = -1;     // the terminal, to point that descriptor back at
  int pipe_[2] = {-1, -1};
};

}  // namespace torven::terminal
