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

}  // namespace
}  // namespace torven::wax
