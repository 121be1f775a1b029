/*
 * Checks the byte layout of a PAC file: first the size and placement arithmetic, then the bytes
 * that StartPacFile, AppendPacRecord and EndPacFile append to one vector. Each call adds at the
 * end, so they must run in file order: head, records, palette. The expected bytes are spelled out
 * by hand, so a change to a field's width or order fails here.
 */
#include "convert/pac_file.h"

#include <gtest/gtest.h>

#include <numeric>

namespace torven::convert {
namespace {

TEST(PacRecordFields, WorkedSizes) {
  struct Case {
    int16_t sizeX;
    int16_t sizeY;
    int32_t blockLastWord;
    // The order is top row, bottom row, left column, right column: 2 x 4 gives rows 47 to 50 and
    // columns 48 to 49. A side of 0 ends one before it starts, at 49 and 48.
    PacPlacement placement;
  };
  for (const Case& c : {
           Case{4, 4, 16, {47, 50, 47, 50}},
           Case{2, 4, 10, {47, 50, 48, 49}},
           Case{1, 1, 5, {48, 48, 48, 48}},
           Case{99, 99, 5003, {0, 98, 0, 98}},
           Case{0, 0, 4, {49, 48, 49, 48}},
           Case{3, 3, 11, {48, 50, 48, 50}},
           Case{98, 97, 4854, {0, 96, 0, 97}},
           Case{99, 0, 53, {49, 48, 0, 98}},
       }) {
    SCOPED_TRACE(::testing::Message() << c.sizeX << " x " << c.sizeY);
    EXPECT_EQ(BlockLastWord(c.sizeX, c.sizeY), c.blockLastWord);
    EXPECT_EQ(PlaceInSquare(c.sizeX, c.sizeY), c.placement);
  }
}

TEST(PacRecordFields, EveryAcceptedSizeFitsItsBufferAndSquare) {
  for (int16_t sizeX = 0; sizeX <= 99; ++sizeX) {
    for (int16_t sizeY = 0; sizeY <= 99; ++sizeY) {
      // Two header words, then one pixel more than the size each way: 1 x 1 needs 4 + 2 * 2 = 8
      // bytes, and its last word 5 gives a buffer of 12.
      int32_t blockBytes = 4 + (sizeX + 1) * (sizeY + 1);
      int32_t bufferBytes = 2 * (BlockLastWord(sizeX, sizeY) + 1);
      ASSERT_GE(bufferBytes - blockBytes, 3) << sizeX << " x " << sizeY;
      ASSERT_LE(bufferBytes - blockBytes, 5) << sizeX << " x " << sizeY;
      PacPlacement p = PlaceInSquare(sizeX, sizeY);
      int16_t expectedHeight = sizeY > 98 ? 99 : sizeY;
      int16_t expectedWidth = sizeX > 98 ? 99 : sizeX;
      ASSERT_EQ(p.bottomRow - p.topRow + 1, expectedHeight) << sizeY;
      ASSERT_EQ(p.rightCol - p.leftCol + 1, expectedWidth) << sizeX;
      ASSERT_GE(p.topRow, 0);
      ASSERT_LE(p.bottomRow, 98);
    }
  }
}

TEST(PacFile, EmptyFileIsHeadAndPalette) {
  std::vector<uint8_t> palette(768);
  std::iota(palette.begin(), palette.end(), uint8_t{0});
  std::vector<uint8_t> out;
  StartPacFile(out, 0);
  EndPacFile(out, palette);

  // 16 bytes of text, a zero byte, a two-byte number and 768 palette bytes make 787.
  ASSERT_EQ(out.size(), 787u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 16), "TORVEN  Varnu 95");
  EXPECT_EQ(out[16], 0);
  EXPECT_EQ(out[17], 0);
  EXPECT_EQ(out[18], 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 19, out.end()), palette);
}

TEST(PacFile, RecordGoesOutFieldByField) {
  std::vector<uint8_t> out;
  StartPacFile(out, 32);
  // A 1 x 1 frame: the block is 2 x 2 pixels, then four zero bytes.
  std::vector<uint8_t> block = {1, 0, 1, 0, 0, 0, 0, 0x2A, 0, 0, 0, 0};
  AppendPacRecord(out, 7, PlaceInSquare(1, 1), BlockLastWord(1, 1), block);

  std::vector<uint8_t> record(out.begin() + kPacHeadBytes, out.end());
  std::vector<uint8_t> expected = {7, 0, 48, 0, 48, 0, 48, 0, 48, 0, 5, 0, 0, 0};
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(out[17], 32);
  EXPECT_EQ(out[18], 0);
  EXPECT_EQ(record, expected);
  EXPECT_EQ(record.size(), 16u + 2 * 5);
}

TEST(PacFile, NegativeFieldsAreTwosComplement) {
  std::vector<uint8_t> out;
  // The first five fields take two bytes each and the block's last word four, so -3 becomes FD FF
  // FF FF. An empty block adds nothing.
  AppendPacRecord(out, -1, {-2, 0, 0, 0}, -3, {});
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF,
                                       0xFF}));
}

}  // namespace
}  // namespace torven::convert
