// The bytes of the pictures on their way to the terminal, handed over without blocking: drawing
// never waits for a slow terminal, it only skips pictures while the last one is being taken.
// Used by the curses presentation.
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

  /// Writes to `fd`, which must not block (the drain neither owns nor closes it).
  explicit OutputDrain(int fd) : fd_(fd) {}

  /// Queues `bytes` behind those waiting and offers them all to the terminal at `now`.
  void Add(std::string_view bytes, Clock::time_point now);
  /// The bytes not yet taken.
  size_t Pending() const { return bytes_.size() - start_; }
  /// Offers the waiting bytes now; true when none are left waiting. Never waits.
  bool Offer();
  /// Offers the waiting bytes once `kOfferPeriod` has passed since the last offer; true when
  /// none are left waiting. Never waits.
  bool OfferSometimes(Clock::time_point now);
  /// Writes every waiting byte, waiting for the terminal as needed; gives up when the terminal
  /// is gone.
  void Finish();

 private:
  void Write(bool wait);

  int fd_;
  std::string bytes_;
  size_t start_ = 0;  // of the bytes not yet taken
  Clock::time_point lastOffer_{};
};

}  // namespace torven::terminal
