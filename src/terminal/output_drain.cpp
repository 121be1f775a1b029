/*
 * Keeps the bytes a terminal has not yet taken and writes them on as it accepts them. `start_`
 * marks how far writing got, and the buffer is emptied only once everything in it is gone.
 */
#include "terminal/output_drain.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace torven::terminal {

void OutputDrain::Add(std::string_view bytes, Clock::time_point now) {
  bytes_ += bytes;
  lastOffer_ = now;
  Write(false);
}

bool OutputDrain::OfferSometimes(Clock::time_point now) {
  if (Pending() == 0) return true;
  if (now - lastOffer_ < kOfferPeriod) return false;
  lastOffer_ = now;
  return Offer();
}

bool OutputDrain::Offer() {
  Write(false);
  return Pending() == 0;
}

void OutputDrain::Finish() {
  Write(true);
}

void OutputDrain::Write(bool wait) {
  while (Pending() > 0) {
    ssize_t written = write(fd_, bytes_.data() + start_, Pending());
    if (written > 0) {
      start_ += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) break;
      pollfd ready{fd_, POLLOUT, 0};
      // Sleeps at most 100 ms, then the write is tried again.
      poll(&ready, 1, 100);
    } else {
      // Dropping the waiting bytes also ends the loop.
      start_ = bytes_.size();  // the terminal is gone
    }
  }
  if (Pending() == 0) {
    bytes_.clear();
    start_ = 0;
  }
}

}  // namespace torven::terminal
