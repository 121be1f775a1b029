/*
 * Spaces pictures by their cost after two free ones.
 */
#include "terminal/detail/picture_pacer.h"

#include <algorithm>

namespace torven::terminal {

void PicturePacer::Shown(Clock::time_point now) {
  if (shown_ < 2) ++shown_;
  last_ = now;
}

bool PicturePacer::Due(Clock::time_point now) const {
  if (shown_ < 2) return true;
  // A 5 ms cost gives 100 ms between pictures.
  return now - last_ >= std::max(kFramePeriod, cost_ * kCostShare);
}

}  // namespace torven::terminal
