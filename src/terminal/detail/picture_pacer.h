// When the next picture of the graphics screen is due: at most about 30 a second, and rarer when
// making one is costly, so that pictures take a small share of a conversion's time. Told the time
// by its caller, so tests need no clock. Used by the curses presentation.
#pragma once

#include <chrono>

namespace torven::terminal {

class PicturePacer {
 public:
  using Clock = std::chrono::steady_clock;

  /// The shortest time between two pictures.
  static constexpr Clock::duration kFramePeriod = std::chrono::milliseconds(33);
  /// Making a picture takes at most about 1 / kCostShare of the time.
  static constexpr int kCostShare = 20;

  /// The graphics screen came up: its first two pictures (the blank screen and the first frame
  /// drawn on it) are due at once.
  void Restart() { shown_ = 0; }
  /// A picture was started or shown at `now`.
  void Shown(Clock::time_point now);
  /// What making the last picture cost.
  void Cost(Clock::duration cost) { cost_ = cost; }
  /// True when the next picture is due at `now`.
  bool Due(Clock::time_point now) const;

 private:
  int shown_ = 0;  // since the graphics screen came up
  Clock::time_point last_{};
  Clock::duration cost_{};
};

}  // namespace torven::terminal
