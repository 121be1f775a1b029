// Every byte on its way to the terminal, in the order it was made: the text screens, the preview
// and the pictures. Handed over without blocking, and waited for only as long as a caller allows,
// so that a terminal that stops taking output (flow control, a pane nobody reads) never holds the
// program. Used by the curses presentation.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace torven::terminal {

class OutputDrain {
 public:
  using Clock = std::chrono::steady_clock;

  /// While bytes are waiting, how often OfferSometimes offers them again.
  static constexpr Clock::duration kOfferPeriod = std::chrono::milliseconds(4);
  /// The longest the terminal is waited for to take what it was given.
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(1);

  /// Writes to `fd`, which should not block (the drain neither owns nor closes it).
  explicit OutputDrain(int fd) : fd_(fd) {}

  /// Queues `bytes` behind those waiting and offers them all to the terminal at `now`.
  void Add(std::string_view bytes, Clock::time_point now = Clock::now());
  /// The bytes not yet taken.
  size_t Pending() const { return bytes_.size() - start_; }
  /// Offers the waiting bytes now; true when none are left waiting. Never waits.
  bool Offer();
  /// Offers the waiting bytes once `kOfferPeriod` has passed since the last offer; true when
  /// none are left waiting. Never waits.
  bool OfferSometimes(Clock::time_point now);
  /// Writes the waiting bytes, waiting for the terminal until `deadline`, or until a stop signal
  /// unless `throughStops`; true when none are left. A stalled terminal is not waited for.
  bool Finish(Clock::time_point deadline, bool throughStops = false);
  /// True while bytes wait and the terminal has taken none of them for `kLongestWait`.
  bool Stalled() const;

 private:
  // Writes what the terminal takes without waiting.
  void Write();

  int fd_;
  std::string bytes_;
  size_t start_ = 0;  // of the bytes not yet taken
  bool gone_ = false;
  Clock::time_point lastOffer_{};
  Clock::time_point lastTaken_{};  // or when bytes began to wait
};

}  // namespace torven::terminal
