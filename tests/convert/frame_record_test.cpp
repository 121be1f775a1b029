#include "convert/frame_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "display/graphics.h"
#include "pac/pac_rules.h"
#include "pac/pac_writer.h"
#include "support/pictures.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::convert {
namespace {

using pac::BlockLastWord;
using pac::PlaceInSquare;
using waxgen::CellCoding;
using waxgen::WaxFrame;
using Bytes = std::vector<uint8_t>;

WaxFrame Frame(int width, int height, int seed, CellCoding coding) {
  return WaxFrame{testing::PatternPicture(width, height, seed), coding};
}

// The byte offset of frame `frame`'s cell (1-based frame number).
size_t CellOf(const Bytes& wax, int frame) {
  return static_cast<size_t>(wax::ReadWax(wax, "T.WAX").headers.fme.at(frame - 1).FMENDX);
}

// Frames of every size the conversion takes at its limits, plain and coded.
Bytes EdgeSizes() {
  std::vector<WaxFrame> frames;
  int seed = 0;
  for (auto [width, height] : {std::pair{0, 0},
                               {0, 5},
                               {5, 0},
                               {1, 1},
                               {1, 99},
                               {99, 1},
                               {98, 98},
                               {99, 99},
                               {98, 99},
                               {2, 4},
                               {4, 4}}) {
    for (CellCoding coding : {CellCoding::kPlain, CellCoding::kCoded}) {
      frames.push_back(Frame(width, height, ++seed, coding));
    }
  }
  return waxgen::BuildWax(waxgen::SimpleWax(frames));
}

// Coded columns taller than the height the cell claims: pixels above the block.
Bytes TallColumns() {
  Bytes wax = waxgen::BuildWax(
      waxgen::SimpleWax({Frame(3, 60, 1, CellCoding::kCoded), Frame(20, 20, 2, CellCoding::kCoded),
                         Frame(5, 90, 3, CellCoding::kCoded)}));
  waxgen::PokeS32(wax, CellOf(wax, 1) + 4, 4);
  waxgen::PokeS32(wax, CellOf(wax, 3) + 4, 0);
  return wax;
}

// Damage that ends the run at a frame; the frames before it are still built.
Bytes WithFault(const std::function<void(Bytes&, size_t table)>& damage) {
  Bytes wax = waxgen::BuildWax(
      waxgen::SimpleWax({Frame(4, 4, 1, CellCoding::kCoded), Frame(7, 9, 2, CellCoding::kCoded),
                         Frame(5, 5, 3, CellCoding::kPlain)}));
  damage(wax, CellOf(wax, 2) + 24);
  return wax;
}

struct FileCase {
  const char* name;
  Bytes wax;
  bool faulty = false;
};

// The frames where the block and the screen could part: the block's edges at the sizes the
// conversion takes, pixels a column draws above the block, and a fault.
std::vector<FileCase> FileCases() {
  return {
      {"edge sizes", EdgeSizes()},
      {"tall columns", TallColumns()},
      {"column past the data", WithFault([](Bytes& wax, size_t table) {
         waxgen::PokeS32(wax, table + 4, LoadS32(&wax[table]) + 5000);
       }),
       true},
  };
}

// The record's block part as the screen gives it: DrawFrame on a cleared screen, then GetBlock.
struct FromScreen {
  Bytes blockBuffer;
  std::optional<Fault> fault;
};

FromScreen DrawAndCut(std::span<const uint8_t> wax, const wax::FMEREC& fme,
                      const wax::CELLREC& cell, int32_t frameIndex) {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  FromScreen result;
  try {
    FrameOrigin origin = DrawFrame(graphics, wax, fme, cell, frameIndex, 1, 1);
    result.blockBuffer.assign(pac::BlockBufferBytes(BlockLastWord(cell.SIZEX, cell.SIZEY)), 0);
    graphics.GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                      origin.originY + cell.SIZEY, result.blockBuffer);
  } catch (const Fault& fault) {
    result.fault = fault;
  }
  return result;
}

TEST(FrameRecord, EqualsTheFrameDrawnOnTheScreenAndCutOut) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    const wax::WaxContents contents = wax::ReadWax(c.wax, "T.WAX");
    int accepted = 0;
    int faults = 0;
    for (int32_t i = 1; i <= contents.frameCount; ++i) {
      const wax::FMEREC& fme = contents.headers.fme[i - 1];
      const wax::CELLREC& cell = contents.headers.cell[i - 1];
      if (!AcceptFrame(fme, cell)) continue;
      ++accepted;
      SCOPED_TRACE("frame " + std::to_string(i));
      const FromScreen screen = DrawAndCut(c.wax, fme, cell, i);
      Bytes record;
      std::optional<Fault> fault;
      try {
        AppendFrameRecord(record, c.wax, fme, cell, i, 7);
      } catch (const Fault& thrown) {
        fault = thrown;
      }
      ASSERT_EQ(fault.has_value(), screen.fault.has_value());
      if (fault) {
        ++faults;
        EXPECT_EQ(fault->message, screen.fault->message);
        EXPECT_EQ(fault->where, screen.fault->where);
        continue;
      }
      Bytes expected;
      pac::AppendPacRecordHead(expected, {7, PlaceInSquare(cell.SIZEX, cell.SIZEY),
                                          BlockLastWord(cell.SIZEX, cell.SIZEY)});
      expected.insert(expected.end(), screen.blockBuffer.begin(), screen.blockBuffer.end());
      ASSERT_EQ(record, expected);
    }
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(faults > 0, c.faulty);
  }
}

TEST(FrameRecord, AFileStopsAtItsFirstFaultAndCountsTheRecordsBefore) {
  const Bytes wax =
      WithFault([](Bytes& bytes, size_t table) { waxgen::PokeS32(bytes, table - 12, 0xFFFF); });
  const wax::WaxContents contents = wax::ReadWax(wax, "T.WAX");
  const std::vector<int32_t> frames = {1, 3, 2, 1};
  int32_t framesBuilt = -1;
  try {
    BuildPacFile(wax, contents.headers, frames, Bytes(768, 1), framesBuilt);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.message, kIllegalFunctionCall);
    EXPECT_EQ(fault.where, "decoding frame 2");
  }
  EXPECT_EQ(framesBuilt, 2);
}

}  // namespace
}  // namespace torven::convert
