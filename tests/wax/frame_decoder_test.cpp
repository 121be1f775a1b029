// The frame decoder on cells built in code: a whole frame into a picture of its own size, any
// window onto it, and frames larger than the conversion takes.
#include "wax/frame_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/fault.h"
#include "support/pictures.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::wax {
namespace {

using waxgen::CellCoding;
using waxgen::Picture;
using waxgen::WaxFrame;
using Bytes = std::vector<uint8_t>;

TEST(DecodeCell, AWholeFrameIntoAPictureOfItsOwnSizeAndClippedToAnyRectangle) {
  for (CellCoding coding : {CellCoding::kPlain, CellCoding::kCoded}) {
    SCOPED_TRACE(coding == CellCoding::kPlain ? "plain" : "coded");
    const Picture picture = testing::PatternPicture(150, 120, 4);
    const Bytes wax = waxgen::BuildWax(waxgen::SimpleWax({WaxFrame{picture, coding}}));
    const WaxContents contents = ReadWax(wax, "T.WAX");
    const FMEREC& fme = contents.headers.fme[0];
    const CELLREC& cell = contents.headers.cell[0];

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
  const FMEREC fme{0, 0, 0};
  const CELLREC cell{kSide, kSide, 0, 0};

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

TEST(DecodeCell, ABlankTargetGetsWhatPixelByPixelDecodingGives) {
  const Bytes wax = waxgen::BuildWax(waxgen::GeneratedWax(120, 128, 77));
  const WaxContents contents = ReadWax(wax, "T.WAX");
  struct Rect {
    int32_t width, height, originX, originY;
  };
  int faults = 0;
  for (size_t f = 0; f < contents.headers.cell.size(); ++f) {
    const FMEREC& fme = contents.headers.fme[f];
    CELLREC cell = contents.headers.cell[f];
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
}  // namespace torven::wax
