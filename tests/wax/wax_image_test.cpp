/*
 * Checks how LoadWaxImage turns file bytes into a fixed number of signed little-endian words, zero
 * wherever the file supplies nothing, and takes the frame count from bytes 8 to 11.
 */
#include "wax/wax_image.h"

#include <gtest/gtest.h>

#include <numeric>

namespace torven::wax {
namespace {

// Byte i holds (i + 1) mod 256, because the uint8_t counter wraps, so a misplaced byte shows up in
// the expected words.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

TEST(LoadWaxImage, EmptyFileGivesZeros) {
  WaxImage image = LoadWaxImage({});
  ASSERT_EQ(image.words.size(), static_cast<size_t>(kImageWords));
  EXPECT_EQ(image.frameCount, 0);
  for (int32_t word : image.words) ASSERT_EQ(word, 0);
}

TEST(LoadWaxImage, ShortFileReadsZerosPastItsEnd) {
  WaxImage image = LoadWaxImage(Counting(10));
  EXPECT_EQ(image.words[0], 0x04030201);
  EXPECT_EQ(image.words[1], 0x08070605);
  EXPECT_EQ(image.words[2], 0x00000A09);  // bytes 8 and 9 as the two low-order bytes
  EXPECT_EQ(image.frameCount, 0x0A09);
  for (size_t k = 3; k < image.words.size(); ++k) ASSERT_EQ(image.words[k], 0) << k;
}

TEST(LoadWaxImage, OnlyTheFirst32000BytesCount) {
  std::vector<uint8_t> full = Counting(32000);
  std::vector<uint8_t> longer = Counting(40000);
  // Counting leaves 0 here, as 32000 is a multiple of 256; 0x80 sets the sign bit of the last
  // loaded word instead.
  full[31999] = longer[31999] = 0x80;
  WaxImage image = LoadWaxImage(full);
  EXPECT_EQ(image.words, LoadWaxImage(longer).words);
  EXPECT_EQ(image.words[7999], static_cast<int32_t>(0x80FFFEFDu));  // word 8000, signed
  // The longer file has nonzero bytes here, so equal images prove they were ignored.
  EXPECT_EQ(image.words[8000], 0);                                  // word 8001
  EXPECT_EQ(image.words[kImageWords - 1], 0);
}

TEST(LoadWaxImage, FrameCountIsSigned) {
  std::vector<uint8_t> bytes(12, 0);
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFF;
  EXPECT_EQ(LoadWaxImage(bytes).frameCount, -1);
}

}  // namespace
}  // namespace torven::wax
