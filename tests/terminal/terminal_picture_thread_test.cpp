#include "terminal/terminal_picture_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "terminal/terminal_pixels.h"

namespace torven::terminal {
namespace {

// A graphics screen with a palette of greys, filled with `colour` and a square of `square`.
display::Graphics Screen(int colour, int square) {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i)
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i & 63);
  graphics.SetPalette(palette, 0, 255);
  graphics.FillRectangle(1, colour, 0, 0, 319, 199);
  graphics.FillRectangle(1, square, 0, 0, 98, 98);
  graphics.DrawText(1, 15, 0, "Frame 1 of 2", 0, 120);
  return graphics;
}

std::string Taken(PictureThread& pictures) {
  pictures.Wait();
  std::string out;
  PictureThread::Duration cost{};
  EXPECT_TRUE(pictures.Take(out, cost));
  return out;
}

TEST(PictureThreadTest, PicturesComeOutWholeAndInTheOrderAsked) {
  const display::Graphics first = Screen(1, 15), second = Screen(1, 40), third = Screen(2, 40);
  const PictureForm cells{0, false, ColourDepth::k256, true};
  PictureEncoder reference;
  reference.Fit(80, 24);
  PictureThread pictures;
  pictures.Fit(80, 24);

  ASSERT_TRUE(pictures.Start(first, cells));
  EXPECT_FALSE(pictures.Start(second, cells)) << "a second picture while one is not taken";
  std::string expected;
  reference.Encode(first, cells.depth, cells.utf8, expected);
  EXPECT_EQ(Taken(pictures), expected);

  // The cells sent are remembered across the thread and the caller: only changed rows follow.
  ASSERT_TRUE(pictures.Start(second, cells));
  std::string out;
  pictures.MakeNow(third, cells, out);
  expected.clear();
  reference.Encode(second, cells.depth, cells.utf8, expected);
  reference.Encode(third, cells.depth, cells.utf8, expected);
  EXPECT_EQ(out, expected);

  const PictureForm sixel{2, false, ColourDepth::k256, true};
  ASSERT_TRUE(pictures.Start(first, sixel));
  expected = "\x1b[H";
  EncodeSixel(first, 2, expected);
  EXPECT_EQ(Taken(pictures), expected);
  pictures.Stop();
}

TEST(PictureThreadTest, AFitDropsThePictureNotTakenAndSendsAllAgain) {
  const display::Graphics screen = Screen(3, 15);
  const PictureForm cells{0, false, ColourDepth::k256, true};
  PictureThread pictures;
  pictures.Fit(80, 24);
  std::string out;
  pictures.MakeNow(screen, cells, out);
  ASSERT_TRUE(pictures.Start(screen, cells));
  pictures.Fit(80, 24);
  PictureThread::Duration cost{};
  EXPECT_FALSE(pictures.Take(out, cost));

  PictureEncoder fresh;
  fresh.Fit(80, 24);
  std::string expected;
  fresh.Encode(screen, cells.depth, cells.utf8, expected);
  out.clear();
  pictures.MakeNow(screen, cells, out);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace torven::terminal
