// The PAC file written and read back: the record fields the rules give each size, the bytes as the
// format lays them out, and the reader's view of what the writer wrote.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "pac/pac_writer.h"
#include "support/pictures.h"

namespace torven::pac {
namespace {

// Counts up and starts again at 0 after 255, so a palette moved by a few bytes does not compare
// equal.
std::vector<uint8_t> Palette() {
  std::vector<uint8_t> palette(layout::kPaletteBytes);
  std::iota(palette.begin(), palette.end(), uint8_t{0});
  return palette;
}

// Sizes are one less than the pixel counts: size 4 means 5 pixels. The test calls this again with
// the same slot as seed after reading, instead of keeping the pixels.
std::vector<uint8_t> BlockPixels(int16_t sizeX, int16_t sizeY, int seed) {
  return testing::PatternPicture(sizeX + 1, sizeY + 1, seed).pixels;
}

TEST(PacFile, EverySizeRoundTripsWithTheFieldsOfTheRules) {
  struct Case {
    int16_t sizeX;
    int16_t sizeY;
    int32_t blockLastWord;
    PacPlacement placement;
    bool written = true;
  };
  // Each last word here is half the pixel count plus 3, a half going to the even neighbour: 3 x 5
  // pixels give 10.5, so 10, and 5 x 5 give 15.5, so 16. Placements list rows, then columns; a
  // size of 0 ends one before its start, as in 49 to 48.
  const std::vector<Case> cases = {
      {4, 4, 16, {47, 50, 47, 50}},         {2, 4, 10, {47, 50, 48, 49}},
      {1, 1, 5, {48, 48, 48, 48}},          {3, 3, 11, {48, 50, 48, 50}},
      {99, 99, 5003, {0, 98, 0, 98}},       {0, 0, 4, {49, 48, 49, 48}},
      {98, 97, 4854, {0, 96, 0, 97}},       {99, 0, 53, {49, 48, 0, 98}},
      {200, 0, 104, {49, 48, 0, 98}},        // wider than the square: placed at its edges
      {255, 255, 3, {0, 98, 0, 98}, false},  // 256 x 256 wraps to 0 in 16 bits: no room
      {-2, 4, 0, {47, 50, 50, 47}, false},   // a negative size has no block
  };
  const std::vector<uint8_t> palette = Palette();
  std::vector<uint8_t> file;
  // The count goes in as 0 and is overwritten below, once it is known how many sizes the writer
  // took.
  StartPacFile(file, 0);
  std::vector<const Case*> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sizeX << " x " << c.sizeY);
    EXPECT_EQ(BlockLastWord(c.sizeX, c.sizeY), c.blockLastWord);
    EXPECT_EQ(PlaceInSquare(c.sizeX, c.sizeY), c.placement);
    // Counting only what was written keeps the slots without a hole after a refusal.
    const auto slot = static_cast<int16_t>(written.size() + 1);
    const size_t start = file.size();
    try {
      const size_t at = AppendBlankPacRecord(file, slot, c.sizeX, c.sizeY);
      const std::vector<uint8_t> pixels = BlockPixels(c.sizeX, c.sizeY, slot);
      std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<ptrdiff_t>(at));
      EXPECT_EQ(file.size() - start, RecordBytes(c.blockLastWord));
      // 14 bytes of head and 2 * (last word + 1) of buffer: for 1 x 1, with last word 5, 14 + 12 =
      // 26.
      EXPECT_EQ(file.size() - start, 16 + 2 * static_cast<size_t>(c.blockLastWord));
      EXPECT_TRUE(c.written);
      written.push_back(&c);
    } catch (const Fault& fault) {
      EXPECT_FALSE(c.written) << "the writer refused a block its buffer holds";
      EXPECT_EQ(fault.Text(), "Illegal function call while copying a pixel block");
      // Takes off whatever the refused record had added, so that the next one starts where the
      // last whole record ended.
      file.resize(start);
    }
  }
  PutField(file.data(), layout::kRecordCount, static_cast<int16_t>(written.size()));
  EndPacFile(file, palette);

  const PacContents contents = ReadPac(file);
  EXPECT_TRUE(contents.issues.empty()) << contents.issues.front().what;
  EXPECT_EQ(contents.idText, kPacIdText);
  ASSERT_EQ(contents.records.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    const Case& c = *written[i];
    const PacFrameRecord& record = contents.records[i];
    SCOPED_TRACE(::testing::Message() << c.sizeX << " x " << c.sizeY);
    EXPECT_EQ(record.slot, static_cast<int16_t>(i + 1));
    EXPECT_EQ(record.placement, c.placement);
    EXPECT_EQ(record.blockLastWord, c.blockLastWord);
    EXPECT_EQ(record.block.width, c.sizeX + 1);
    EXPECT_EQ(record.block.height, c.sizeY + 1);
    const std::vector<uint8_t> pixels = BlockPixels(c.sizeX, c.sizeY, record.slot);
    EXPECT_TRUE(std::equal(record.block.pixels.begin(), record.block.pixels.end(), pixels.begin(),
                           pixels.end()));
    // What the buffer holds past the block is zeros.
    for (size_t k = layout::kBlockPixelsAt + pixels.size(); k < record.blockBuffer.size(); ++k)
      EXPECT_EQ(record.blockBuffer[k], 0) << "byte " << k;
  }
  EXPECT_TRUE(
      std::equal(contents.palette.begin(), contents.palette.end(), palette.begin(), palette.end()));
}

TEST(PacFile, EveryAcceptedSizeFitsItsBufferAndSquare) {
  for (int16_t sizeX = 0; sizeX <= 99; ++sizeX) {
    for (int16_t sizeY = 0; sizeY <= 99; ++sizeY) {
      int32_t blockBytes = 4 + (sizeX + 1) * (sizeY + 1);
      // The last word is an index from 0, hence the + 1. Size 1 x 1 has a block of 4 + 4 = 8 bytes
      // in a buffer of 12, so 4 are spare.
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
  // 787 bytes of head and palette plus 32 records of 99 x 99, each 16 + 2 * 5003 = 10022 bytes.
  EXPECT_EQ(LargestPacFileBytes(), 321491u);
}

TEST(PacFile, EmptyFileIsHeadAndPalette) {
  const std::vector<uint8_t> palette = Palette();
  std::vector<uint8_t> out;
  StartPacFile(out, 0);
  EndPacFile(out, palette);

  // 16 bytes of text, a zero and a two-byte count make 19; the palette adds 768.
  ASSERT_EQ(out.size(), 787u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 16), "TORVEN  Varnu 95");
  EXPECT_EQ(out[16], 0);
  EXPECT_EQ(out[17], 0);
  EXPECT_EQ(out[18], 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 19, out.end()), palette);
  const PacContents contents = ReadPac(out);
  EXPECT_EQ(FirstProblem(contents), nullptr);
  EXPECT_EQ(contents.paletteOffset, 19u);
}

// The bytes themselves, which a round trip through one layout cannot check.
TEST(PacFile, RecordGoesOutFieldByField) {
  std::vector<uint8_t> out;
  // The 32 only fills the count field for the byte checks below; this file is not read back, so
  // one record is enough.
  StartPacFile(out, 32);
  // A 1 x 1 frame: the block is 2 x 2 pixels, then four zero bytes.
  const std::vector<uint8_t> pixels = {0, 0, 0, 0x2A};
  AppendPacRecord(out, {7, PlaceInSquare(1, 1), BlockLastWord(1, 1)}, 1, 1, pixels);

  std::vector<uint8_t> record(out.begin() + 19, out.end());
  // Slot and four placement fields in two bytes each, the last word in four; then the block: both
  // sizes in two bytes each, four pixels, and zeros to the buffer's end.
  std::vector<uint8_t> expected = {7, 0, 48, 0, 48, 0, 48, 0, 48,   0, 5, 0, 0,
                                   0, 1, 0,  1, 0,  0, 0,  0, 0x2A, 0, 0, 0, 0};
  ASSERT_EQ(expected.size(), 16u + 2 * 5);
  EXPECT_EQ(out[17], 32);
  EXPECT_EQ(out[18], 0);
  EXPECT_EQ(record, expected);

  // The blank way has to give the same bytes except for the slot. It returns the index of the
  // first pixel, so + 3 is the fourth.
  const size_t blank = AppendBlankPacRecord(out, 8, 1, 1);
  out[blank + 3] = 0x2A;
  expected[0] = 8;
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 19 + 26, out.end()), expected);
}

TEST(PacFile, NegativeFieldsAreTwosComplement) {
  std::vector<uint8_t> out;
  // A last word of -3 leaves no room for a block, so only the 14 bytes of the head are written.
  AppendPacRecord(out, {-1, {-2, 0, 0, 0}, -3}, 0, 0, {});
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF,
                                       0xFF}));
  const PacRecordHead head = LoadRecordHead(out.data());
  EXPECT_EQ(head, (PacRecordHead{-1, {-2, 0, 0, 0}, -3}));
}

}  // namespace
}  // namespace torven::pac
