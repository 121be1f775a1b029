#include "base/numbers.h"

#include <gtest/gtest.h>

namespace torven {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int64_t rounded;
  };
  for (const Case& c : {Case{2.5, 2},
                        {3.5, 4},
                        {-0.5, 0},
                        {-1.5, -2},
                        {-2.5, -2},
                        {0.49, 0},
                        {0.51, 1},
                        {-0.51, -1},
                        {160.0, 160},
                        {-13.5, -14},
                        {5003.5, 5004}}) {
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
  }
}

TEST(LittleEndian, FieldsRoundTrip) {
  std::vector<uint8_t> bytes;
  AppendS16(bytes, -2);
  AppendS32(bytes, -123456789);
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(LoadS16(bytes.data()), -2);
  EXPECT_EQ(LoadS32(bytes.data() + 2), -123456789);
}

}  // namespace
}  // namespace torven
