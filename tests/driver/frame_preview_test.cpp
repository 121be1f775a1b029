/*
 * Builds a WAX file of three frames in memory and checks what PreviewFrame returns for each: one
 * that converts, one too wide and one with a positive FMEID1. The headers are read once with
 * ReadWax and then damaged in a copy, so every call gets the same file bytes. The verdict tells
 * whether a conversion takes the frame and the fault tells why its picture could not be decoded,
 * so a frame can have both.
 */
#include "driver/frame_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pictures.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::PatternPicture;
using waxgen::CellCoding;
using waxgen::Picture;
using waxgen::WaxFrame;
using Bytes = std::vector<uint8_t>;

TEST(PreviewFrame, TheWholeFrameWithItsVerdictOrItsFault) {
  // The width of 150 is past 99 and the height of 3 is not, so the verdict names SIZEX.
  const Picture small = PatternPicture(20, 10), large = PatternPicture(150, 3);
  WaxFrame positive{PatternPicture(4, 4), CellCoding::kPlain, 5};
  const Bytes wax = waxgen::BuildWax(waxgen::SimpleWax(
      {WaxFrame{small, CellCoding::kCoded}, WaxFrame{large, CellCoding::kPlain}, positive}));
  const wax::WaxContents contents = wax::ReadWax(wax, "T.WAX");
  const Bytes palette = waxgen::DemoPalette();

  const display::FramePreview first = PreviewFrame(wax, contents.headers, 3, palette, 1);
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.verdict, "converts");
  EXPECT_EQ(first.fault, "");
  EXPECT_EQ(first.width, 20);
  EXPECT_EQ(first.height, 10);
  EXPECT_EQ(first.pixels, small.pixels);
  EXPECT_EQ(first.palette, palette);

  const display::FramePreview second = PreviewFrame(wax, contents.headers, 3, palette, 2);
  EXPECT_EQ(second.verdict, "rejects: SIZEX is above 99");
  EXPECT_EQ(second.pixels, large.pixels) << "a rejected frame is still shown";
  EXPECT_EQ(PreviewFrame(wax, contents.headers, 3, palette, 3).verdict,
            "rejects: FMEID1 is positive");

  // A coded cell whose data size is negative: its fault, and the other frames still decode.
  wax::FMEHEADER damaged = contents.headers;
  // Frame numbers start at 1, so cell[0] belongs to frame 1.
  damaged.cell[0].DATASZE = -5;
  const display::FramePreview faulty = PreviewFrame(wax, damaged, 3, palette, 1);
  EXPECT_EQ(faulty.verdict, "converts");
  EXPECT_EQ(faulty.fault, "Illegal function call while decoding frame 1");
  EXPECT_TRUE(faulty.pixels.empty());
  EXPECT_EQ(PreviewFrame(wax, damaged, 3, palette, 2).pixels, large.pixels);

  // With three frames, 0 and 4 lie just outside the range 1 to 3.
  for (int32_t outside : {0, 4, -1})
    EXPECT_EQ(PreviewFrame(wax, contents.headers, 3, palette, outside).fault,
              "Subscript out of range")
        << outside;
}

}  // namespace
}  // namespace torven::driver
