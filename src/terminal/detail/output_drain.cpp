/*
 * Holds unsent bytes in one buffer, with start_ marking the first not yet taken. Add, Offer and
 * Finish all go through Write, which writes until the descriptor would block; Finish also polls
 * between tries. Write renews lastTaken_ on progress, and Stalled measures from it.
 */
#include "terminal/detail/output_drain.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/stop.h"

namespace torven::terminal {
namespace {

// How often a wait for the terminal looks for a stop signal.
constexpr auto kStopCheck = std::chrono::milliseconds(10);

}  // namespace

void OutputDrain::Add(std::string_view bytes, Clock::time_point now) {
  if (gone_ || bytes.empty()) return;
  // Idle time before this must not count as a stall, so the clock starts with the first waiting
  // byte.
  if (Pending() == 0) lastTaken_ = Clock::now();
  bytes_ += bytes;
  lastOffer_ = now;
  Write();
}

bool OutputDrain::OfferSometimes(Clock::time_point now) {
  if (Pending() == 0) return true;
  if (now - lastOffer_ < kOfferPeriod) return false;
  lastOffer_ = now;
  return Offer();
}

bool OutputDrain::Offer() {
  Write();
  return Pending() == 0;
}

bool OutputDrain::Stalled() const {
  return Pending() > 0 && Clock::now() - lastTaken_ >= kLongestWait;
}

bool OutputDrain::Finish(Clock::time_point deadline, bool throughStops) {
  Write();
  if (Stalled()) return false;
  while (Pending() > 0) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline || (!throughStops && StopSignal() != 0)) return false;
    // Rounded up: with 0.3 ms left, a timeout of 0 would spin instead of sleeping.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<Clock::duration>(deadline - now, kStopCheck));
    pollfd ready{fd_, POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
    Write();
  }
  return true;
}

void OutputDrain::Write() {
  while (Pending() > 0) {
    const ssize_t written = write(fd_, bytes_.data() + start_, Pending());
    if (written > 0) {
      start_ += static_cast<size_t>(written);
      lastTaken_ = Clock::now();
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      gone_ = true;  // the terminal is gone: nothing more reaches it
      // Counts the rest as taken, so Finish returns true rather than waiting until its deadline.
      start_ = bytes_.size();
    }
  }
  if (Pending() == 0) {
    bytes_.clear();
    start_ = 0;
  }
}

}  // namespace torven::terminal
