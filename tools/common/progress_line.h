// The progress line of a long run of pacview or waxview.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace torven::tools {

/// "frames written: 40 of 200", rewritten in place; shown only on a terminal and only for runs of
/// more than `quietFrames` frames.
class ProgressLine {
 public:
  ProgressLine(size_t total, size_t quietFrames)
      : total_(total), shown_(total > quietFrames && isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { Break(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Step() {
    ++done_;
    if (!shown_) return;
    std::fprintf(stderr, "\rframes written: %zu of %zu", done_, total_);
    std::fflush(stderr);
    onLine_ = true;
  }
  /// Ends the progress line so that a message starts on a line of its own.
  void Break() {
    if (onLine_) std::fputc('\n', stderr);
    onLine_ = false;
  }

 private:
  size_t total_;
  size_t done_ = 0;
  bool shown_;
  bool onLine_ = false;
};

}  // namespace torven::tools
