/*
 * Checks with made-up times when a PicturePacer lets the next picture come: at once for the first
 * two, then after 33 ms or twenty times the reported cost, whichever is longer.
 */
#include "terminal/detail/picture_pacer.h"

#include <gtest/gtest.h>

namespace torven::terminal {
namespace {

using std::chrono::milliseconds;
using Time = PicturePacer::Clock::time_point;

TEST(PicturePacerTest, TheFirstTwoPicturesComeAtOnceThenAtMostEvery33Ms) {
  PicturePacer pacer;
  const Time start{};
  pacer.Restart();
  EXPECT_TRUE(pacer.Due(start)) << "the blank screen";
  pacer.Shown(start);
  EXPECT_TRUE(pacer.Due(start + milliseconds(1))) << "the first frame drawn on it";
  pacer.Shown(start + milliseconds(1));
  EXPECT_FALSE(pacer.Due(start + milliseconds(2)));
  EXPECT_FALSE(pacer.Due(start + milliseconds(33)));
  // The wait counts from the picture shown at 1 ms, so it ends at 34 ms and not at 33.
  EXPECT_TRUE(pacer.Due(start + milliseconds(34)));

  // A new graphics screen starts again at once.
  pacer.Shown(start + milliseconds(34));
  pacer.Restart();
  EXPECT_TRUE(pacer.Due(start + milliseconds(35)));
}

TEST(PicturePacerTest, CostlyPicturesComeAtMostEveryTwentyTimesTheirCost) {
  struct Case {
    int costMs;
    int waitedMs;
    bool due;
  };
  // Twenty times 1 ms is below 33 ms, so 33 holds; at 2 ms the cost takes over with 40 ms.
  const Case cases[] = {
      {0, 32, false},   {0, 33, true},      {1, 33, true},     {2, 39, false},
      {2, 40, true},    {10, 199, false},   {10, 200, true},   {50, 999, false},
      {50, 1000, true}, {100, 1999, false}, {100, 2000, true},
  };
  for (const Case& c : cases) {
    PicturePacer pacer;
    const Time start{};
    // Two pictures use up the ones that come at once, so that the wait applies.
    pacer.Shown(start);
    pacer.Shown(start);
    pacer.Cost(milliseconds(c.costMs));
    EXPECT_EQ(pacer.Due(start + milliseconds(c.waitedMs)), c.due)
        << "cost " << c.costMs << " ms, waited " << c.waitedMs << " ms";
  }
}

}  // namespace
}  // namespace torven::terminal
