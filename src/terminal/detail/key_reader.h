// Turns the bytes a terminal sends for its keys into the keys ReadKey gives: the one key table of
// the terminal and of scripted input. Unknown escape sequences (and late answers of the terminal)
// are swallowed whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torven::terminal {

/// The bytes of an extended key and its PC scan code.
struct KeySequence {
  std::string bytes;  // ESC first
  char scanCode = 0;
};

class KeyReader {
 public:
  /// Knows what xterm-like terminals, terminal multiplexers and the Linux console send, in both
  /// cursor modes.
  KeyReader();
  /// Also knows `sequence` (a terminal description's own form of a key); others are ignored
  /// unless they start with ESC and have more.
  void Add(const KeySequence& sequence);

  /// Adds bytes as they arrived.
  void Feed(std::string_view bytes);
  /// The next whole key, or an empty text when none is complete. `settled` says no more bytes
  /// follow soon (a short wait passed, or the input ended): an ESC that may still start a
  /// sequence is then taken as ESC alone, and a sequence cut short is dropped.
  std::string Next(bool settled);
  /// True while the bytes held could still become a longer key or sequence (a lone ESC or a
  /// partial sequence); the caller then waits briefly before asking with `settled`.
  bool Undecided() const;
  /// True when no bytes are held.
  bool Empty() const { return held_.size() == start_; }

 private:
  // The longest known sequence that `afterEsc` starts with, or nullptr.
  const KeySequence* Known(std::string_view afterEsc) const;

  std::vector<KeySequence> sequences_;  // bytes without the leading ESC
  std::string held_;
  size_t start_ = 0;
};

}  // namespace torven::terminal
