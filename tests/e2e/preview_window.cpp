/*
 * Writes a two-frame WAX file and its palette, has waxview turn the first frame into a PNG, and
 * measures a window grab against that picture. The three pixel functions build on one another:
 * CellSize gives the unit in which a caller states where to search, PictureBox shrinks that area
 * to the pixels drawn there, and PixelsUnlike compares the box with the PNG.
 */
#include "e2e/preview_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "waxgen/wax_builder.h"

namespace torven::testing {

TwoFrames::TwoFrames() {
  waxgen::Picture frame{20, 10, {}};
  // Row y, column x holds 20 * y + x + 1, so (3, 2) is 44; colour 0, the black that PictureBox
  // skips, never occurs.
  for (int i = 0; i < 200; ++i) frame.pixels.push_back(static_cast<uint8_t>(i + 1));
  waxgen::Picture other{5, 5, std::vector<uint8_t>(25, 7)};
  palette.assign(768, 0);
  for (int k = 1; k < 256; ++k) {
    // Green and blue repeat every 64 colours, but red has then moved on by 2 modulo 62, which
    // keeps the colours distinct. Red stays within 1 to 62: colour 62 is 1, 54, 42.
    palette[3 * k] = static_cast<uint8_t>(1 + k % 62);
    palette[3 * k + 1] = static_cast<uint8_t>(k * 5 % 64);
    palette[3 * k + 2] = static_cast<uint8_t>(k * 11 % 64);
  }
  dir.Write("TWO.WAX", waxgen::BuildWax(
                           waxgen::SimpleWax({waxgen::Frame(frame, waxgen::CellCoding::kCoded),
                                              waxgen::Frame(other, waxgen::CellCoding::kPlain)})));
  dir.Write("RAREDEV.PAL", palette);
}

PngImage TwoFrames::WaxviewFrame() const {
  int status = -1;
  RunCommand({"sh", "-c",
              "cd '" + dir.path().string() + "' && '" +
                  (ProgramPath("torven").parent_path() / "waxview").string() +
                  "' --frames frames --opaque TWO.WAX >/dev/null"},
             &status);
  EXPECT_EQ(status, 0) << "waxview --frames";
  PngImage expected = ReadPng(dir, "frames/TWO-00001.png");
  EXPECT_EQ(expected.width, 20u);
  EXPECT_EQ(expected.height, 10u);
  return expected;
}

std::pair<int, int> CellSize(const Grab& grab) {
  int right = -1, bottom = -1;
  for (int y = 0; y < grab.height; ++y)
    for (int x = 0; x < grab.width; ++x)
      if (grab.At(x, y) == 0xcd00cd) right = std::max(right, x), bottom = std::max(bottom, y);
  if (right < 0) return {0, 0};
  // The browser starts at the grab's corner, so a last magenta pixel at 479, 324 means cells of 6
  // x 13.
  return {(right + 1) / 80, (bottom + 1) / 25};
}

Box PictureBox(const Grab& grab, const Box& within) {
  // Starts inside out, so an area that is all black returns a box with right < left.
  Box box{grab.width, grab.height, -1, -1};
  for (int y = std::max(0, within.top); y <= std::min(within.bottom, grab.height - 1); ++y) {
    for (int x = std::max(0, within.left); x <= std::min(within.right, grab.width - 1); ++x) {
      if (grab.At(x, y) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

int PixelsUnlike(const Grab& grab, const Box& box, const PngImage& expected, int tolerance) {
  const int width = box.Width(), height = box.Height();
  const int scale = expected.width > 0 ? width / static_cast<int>(expected.width) : 0;
  // A 60 x 30 box of a 20 x 10 picture has scale 3; at 61 x 30 the division still gives 3, but the
  // width check fails.
  if (scale < 1 || width != scale * static_cast<int>(expected.width) ||
      height != scale * static_cast<int>(expected.height))
    return std::max(0, width * height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t index =
          expected.At(static_cast<uint32_t>(x / scale), static_cast<uint32_t>(y / scale));
      const png_color& colour = expected.palette.at(index);
      const uint32_t rgb = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
      wrong += !Near(grab.At(box.left + x, box.top + y), rgb, tolerance);
    }
  }
  return wrong;
}

}  // namespace torven::testing
