// What pacview and waxview share on the way out: the progress line of a long run and the stem of
// an input's name, from which output names are made.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace torven::pacview {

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

/// The file name of `name` without its `extension` (".PAC", in any letter case).
inline std::string FileStem(const std::string& name, const std::string& extension) {
  std::string stem = std::filesystem::path(name).filename().string();
  if (stem.size() > extension.size()) {
    std::string tail = stem.substr(stem.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (tail == extension) stem.resize(stem.size() - extension.size());
  }
  return stem;
}

}  // namespace torven::pacview
