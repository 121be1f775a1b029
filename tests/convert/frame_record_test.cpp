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
#include "convert/frame_decoder.h"
#include "convert/pac_file.h"
#include "display/graphics.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::convert {
namespace {

using waxgen::CellCoding;
using waxgen::Picture;
using waxgen::WaxFrame;
using Bytes = std::vector<uint8_t>;

Picture Pattern(int width, int height, int seed) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Every fifth pixel is 0, so that coded columns hold skips.
      const int value = (x * 7 + y * 13 + seed * 31) % 250 + 1;
      picture.pixels.push_back(static_cast<uint8_t>((x + 2 * y + seed) % 5 == 0 ? 0 : value));
    }
  }
  return picture;
}

WaxFrame Frame(int width, int height, int seed, CellCoding coding) {
  return WaxFrame{Pattern(width, height, seed), coding};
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
    result.blockBuffer.assign(2 * (static_cast<size_t>(BlockLastWord(cell.SIZEX, cell.SIZEY)) + 1),
                              0);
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
      const PacPlacement placement = PlaceInSquare(cell.SIZEX, cell.SIZEY);
      AppendPacRecord(expected, 7, placement, BlockLastWord(cell.SIZEX, cell.SIZEY),
                      screen.blockBuffer);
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

TEST(DecodeCell, AWholeFrameIntoAPictureOfItsOwnSizeAndClippedToAnyRectangle) {
  for (CellCoding coding : {CellCoding::kPlain, CellCoding::kCoded}) {
    SCOPED_TRACE(coding == CellCoding::kPlain ? "plain" : "coded");
    const Picture picture = Pattern(150, 120, 4);
    const Bytes wax = waxgen::BuildWax(waxgen::SimpleWax({WaxFrame{picture, coding}}));
    const wax::WaxContents contents = wax::ReadWax(wax, "T.WAX");
    const wax::FMEREC& fme = contents.headers.fme[0];
    const wax::CELLREC& cell = contents.headers.cell[0];

    // Origin (-1, -1) puts column 1 at x 0 and the bottom row at y = height - 1.
    Bytes whole(static_cast<size_t>(picture.width) * picture.height, 0);
    DecodeCell(wax, fme, cell, 1, PixelRect{whole.data(), 150, 120, 150}, -1, -1);
    EXPECT_EQ(whole, picture.pixels);

    // A 10 x 6 window onto the frame's pixels from (140, 117): rows 16 bytes apart, the bytes
    // between them untouched, nothing outside the window written.
    Bytes window(16 * 6, 0xAA);
    DecodeCell(wax, fme, cell, 1, PixelRect{window.data(), 10, 6, 16}, -141, -118);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint8_t got = window[static_cast<size_t>(y) * 16 + x];
        if (x >= 10 || y >= 3) {
          EXPECT_EQ(got, 0xAA) << x << "," << y;
        } else if (coding == CellCoding::kCoded && picture.At(140 + x, 117 + y) == 0) {
          EXPECT_EQ(got, 0xAA) << x << "," << y;  // a skipped pixel keeps what was there
        } else {
          EXPECT_EQ(got, picture.At(140 + x, 117 + y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(DecodeCell, AFrameLargerThanTheConversionTakesDecodesWhenTheRulesAllowIt) {
  // A plain 200 x 200 cell built by hand: its 40000 bytes are more than one cell may hold here.
  constexpr int kSide = 200;
  Bytes wax(24, 0);
  waxgen::PokeS32(wax, 0, kSide);
  waxgen::PokeS32(wax, 4, kSide);
  for (int i = 0; i < kSide * kSide; ++i) wax.push_back(static_cast<uint8_t>(i % 251 + 1));
  const wax::FMEREC fme{0, 0, 0};
  const wax::CELLREC cell{kSide, kSide, 0, 0};

  Bytes picture(kSide * kSide, 0);
  const PixelRect target{picture.data(), kSide, kSide, kSide};
  try {
    DecodeCell(wax, fme, cell, 3, target, -1, -1);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.message, kIllegalFunctionCall);  // the 16-bit count wraps below 0
    EXPECT_EQ(fault.where, "decoding frame 3");
  }
  DecodeCell(wax, fme, cell, 3, target, -1, -1, CellRules{false, 1 << 20});
  // Column x holds its pixels from the bottom row up.
  for (int x = 0; x < kSide; x += 37) {
    for (int y = 0; y < kSide; y += 23) {
      const int i = x * kSide + (kSide - 1 - y);
      EXPECT_EQ(picture[static_cast<size_t>(y) * kSide + x], i % 251 + 1) << x << "," << y;
    }
  }
}

// A blank target is written whole from the gathered columns; what it holds after, fault or not,
// is what decoding pixel by pixel onto the same blank target gives, clipped or not.
TEST(DecodeCell, ABlankTargetGetsWhatPixelByPixelDecodingGives) {
  const Bytes wax = waxgen::BuildWax(waxgen::GeneratedWax(120, 128, 77));
  const wax::WaxContents contents = wax::ReadWax(wax, "T.WAX");
  struct Rect {
    int32_t width, height, originX, originY;
  };
  int faults = 0;
  for (size_t f = 0; f < contents.headers.cell.size(); ++f) {
    const wax::FMEREC& fme = contents.headers.fme[f];
    wax::CELLREC cell = contents.headers.cell[f];
    const int32_t sizeX = cell.SIZEX, sizeY = cell.SIZEY;
    for (const bool cut : {false, true}) {
      // Cut short, a coded cell's data ends in the middle of a column: a fault part way.
      if (cut) cell.DATASZE = cell.DATASZE / 3;
      const Bytes& bytes = wax;
      for (const Rect& r :
           {Rect{sizeX + 1, sizeY + 1, 0, 0}, Rect{sizeX + 7, sizeY + 3, 2, 1}, Rect{9, 17, -5, -3},
            Rect{sizeX / 2 + 1, sizeY / 2 + 1, -sizeX / 4, 0}, Rect{1, 1, 0, 0}}) {
        SCOPED_TRACE("frame " + std::to_string(f + 1) + (cut ? " cut" : "") + " into " +
                     std::to_string(r.width) + " x " + std::to_string(r.height) + " at " +
                     std::to_string(r.originX) + "," + std::to_string(r.originY));
        const ptrdiff_t stride = r.width + 3;  // rows apart, the bytes between them untouched
        Bytes one(static_cast<size_t>(stride) * static_cast<size_t>(r.height), 0);
        Bytes whole = one;
        std::string faultOne, faultWhole;
        const CellRules rules{!cut, 1 << 20};
        try {
          DecodeCell(bytes, fme, cell, 1, PixelRect{one.data(), r.width, r.height, stride},
                     r.originX, r.originY, rules);
        } catch (const Fault& fault) {
          faultOne = fault.Text();
        }
        try {
          DecodeCell(bytes, fme, cell, 1, PixelRect{whole.data(), r.width, r.height, stride, true},
                     r.originX, r.originY, rules);
        } catch (const Fault& fault) {
          faultWhole = fault.Text();
        }
        EXPECT_EQ(faultWhole, faultOne);
        EXPECT_EQ(whole, one);
        faults += faultOne.empty() ? 0 : 1;
      }
    }
  }
  EXPECT_GT(faults, 50);
}

}  // namespace
}  // namespace torven::convert
