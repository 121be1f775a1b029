/*
 * Checks the rounding, 16-bit narrowing and little-endian helpers on tables of edge values, each
 * failure printing the value that caused it.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

namespace torven {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int64_t rounded;
  };
  // Halves alone tell this from rounding away from zero: 2.5 gives 2 but 3.5 gives 4, and -2.5
  // gives -2. 0.49 and 0.51 check that other values still go to the nearest integer.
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

TEST(SixteenBits, WrapKeepsTheLowBitsAndSaturateTheNearestEnd) {
  struct Case {
    int64_t value;
    int16_t wrapped;
    int16_t saturated;
    uint16_t saturatedUnsigned;
  };
  // One step past each end separates the three: 32768 wraps to -32768, saturates to 32767 signed
  // and still fits unsigned. 39204 wraps to 39204 - 65536 = -26332.
  for (const Case& c : {Case{0, 0, 0, 0},
                        {-1, -1, -1, 0},
                        {32767, 32767, 32767, 32767},
                        {32768, -32768, 32767, 32768},
                        {-32768, -32768, -32768, 0},
                        {-32769, 32767, -32768, 0},
                        {65535, -1, 32767, 65535},
                        {65536, 0, 32767, 65535},
                        {99 * 99 * 4, 39204 - 65536, 32767, 39204}}) {
    EXPECT_EQ(Wrap16(c.value), c.wrapped) << c.value;
    EXPECT_EQ(Saturate16(c.value), c.saturated) << c.value;
    EXPECT_EQ(SaturateU16(c.value), c.saturatedUnsigned) << c.value;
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
  // The 32-bit field starts at byte 2, so the load must work at offsets that are no multiple of 4.
  EXPECT_EQ(LoadS32(bytes.data() + 2), -123456789);
  EXPECT_EQ(LoadU16(bytes.data()), 0xFFFE);
  uint8_t word[2] = {};
  StoreU16(word, 0x1234);
  EXPECT_EQ(word[0], 0x34);
  EXPECT_EQ(word[1], 0x12);
  EXPECT_EQ(LoadU16(word), 0x1234);
}

}  // namespace
}  // namespace torven
