// Turns the bytes a terminal sends for its keys into the keys ReadKey gives. Used where keys are
// read as raw bytes: a script on standard input, or a terminal read without curses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torven::display {

class KeyReader {
 public:
  /// Adds bytes as they arrived.
  void Feed(std::string_view bytes);
  /// The next whole key, or an empty text when none is complete. `settled` says no more bytes
  /// follow soon (a short wait passed, or the input ended): an ESC that may still start a
  /// sequence is then taken as ESC alone.
  std::string Next(bool settled);
  /// True while the bytes held could still become a longer key (a lone ESC or a partial
  /// sequence); the caller then waits briefly before asking with `settled`.
  bool Undecided() const;
  /// True when no bytes are held.
  bool Empty() const { return held_.size() == start_; }

 private:
  std::string held_;
  size_t start_ = 0;
};

}  // namespace torven::display
