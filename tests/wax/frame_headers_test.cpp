#include "wax/frame_headers.h"

#include <gtest/gtest.h>

#include "waxgen/wax_builder.h"

namespace torven::wax {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& file, size_t offset, std::initializer_list<int32_t> words) {
  for (int32_t word : words) {
    waxgen::PokeS32(file, offset, word);
    offset += 4;
  }
}

FMEHEADER Read(Bytes file, std::vector<int32_t> offsets) {
  auto frameCount = static_cast<int32_t>(offsets.size());
  return ReadFrameHeaders(file, FrameTable{std::move(offsets)}, frameCount);
}

struct Row {
  int32_t FMEID1, FMEID2, FMENDX;
  int16_t SIZEX, SIZEY, COMP, DATASZE;
};

void ExpectRow(const FMEHEADER& table, size_t frame, const Row& row) {
  SCOPED_TRACE("frame " + std::to_string(frame));
  const FMEREC& fme = table.fme.at(frame - 1);
  const CELLREC& cell = table.cell.at(frame - 1);
  EXPECT_EQ(fme.FMEID1, row.FMEID1);
  EXPECT_EQ(fme.FMEID2, row.FMEID2);
  EXPECT_EQ(fme.FMENDX, row.FMENDX);
  EXPECT_EQ(cell.SIZEX, row.SIZEX);
  EXPECT_EQ(cell.SIZEY, row.SIZEY);
  EXPECT_EQ(cell.COMP, row.COMP);
  EXPECT_EQ(cell.DATASZE, row.DATASZE);
}

TEST(ReadFrameHeaders, CellFieldsAreTheirSignedLowHalves) {
  Bytes file(1000, 0);
  // FME headers at 200 and 300 share the cell at 500; the one at 400 has its own at 600.
  Put(file, 200, {-5, 7, -1, 500});  // bytes 8 to 11 hold anything
  Put(file, 300, {0, 8, 0x7FFFFFFF, 500});
  Put(file, 400, {1, 9, 0, 600});
  Put(file, 500, {65541, 40000, 0x12340001, 0x7FFF8000});
  Put(file, 600, {3, 4, 0, 12});
  FMEHEADER table = Read(file, {200, 300, 200, 400});
  ExpectRow(table, 1, {-5, 7, 500, 5, -25536, 1, -32768});
  ExpectRow(table, 2, {0, 8, 500, 5, -25536, 1, -32768});
  ExpectRow(table, 3, {-5, 7, 500, 5, -25536, 1, -32768});
  ExpectRow(table, 4, {1, 9, 600, 3, 4, 0, 12});
}

TEST(ReadFrameHeaders, UnfilledEntryReadsTheFilesFirstBytes) {
  Bytes file(64, 0);
  Put(file, 0, {11, 22, 33, 40});
  Put(file, 40, {6, 7, 8, 9});
  ExpectRow(Read(file, {0}), 1, {11, 22, 40, 6, 7, 8, 9});
}

TEST(ReadFrameHeaders, FieldsPastTheEndReadAsZero) {
  Bytes file(100, 0);
  Put(file, 16, {0, 0, 0, 98});  // cell 2 bytes before the end
  Put(file, 32, {0, 0, 0, -2});  // cell before the start of the file
  Put(file, 48, {0, 0, 0, 5000});
  file[98] = 0x34;
  file[99] = 0x12;
  Put(file, 0, {-1, -1, -1, -1});  // would show through a read before the start
  FMEHEADER table = Read(file, {16, 32, 48, 96, 4000});
  ExpectRow(table, 1, {0, 0, 98, 0x1234, 0, 0, 0});
  ExpectRow(table, 2, {0, 0, -2, 0, 0, 0, 0});
  ExpectRow(table, 3, {0, 0, 5000, 0, 0, 0, 0});
  ExpectRow(table, 4, {0x12340000, 0, 0, -1, -1, -1, -1});  // FMEID1 from the last 4 bytes
  ExpectRow(table, 5, {0, 0, 0, -1, -1, -1, -1});           // FMENDX 0: the file's first 16 bytes
}

TEST(ReadFrameHeaders, NoFramesReadNothing) {
  FMEHEADER table = Read({}, {});
  EXPECT_TRUE(table.fme.empty());
  EXPECT_TRUE(table.cell.empty());
}

}  // namespace
}  // namespace torven::wax
