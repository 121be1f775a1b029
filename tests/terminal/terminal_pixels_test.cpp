/*
 * Checks EncodeSixel and EncodeKitty by decoding what they write and comparing it, pixel by pixel,
 * with the screen it came from. Sixels go through a small interpreter here; Kitty commands are
 * split, their payloads joined, and the result read as base64 and then as a PNG. Working on the
 * decoded picture leaves the encoders free in how they order colours, repeat sixels or compress,
 * while the framing of the commands is compared as exact text. A last test bounds the size of a
 * typical picture.
 */
#include "terminal/detail/terminal_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "terminal/detail/terminal_picture.h"

namespace torven::terminal {
namespace {

using display::Graphics;
using display::Rgb;

// Each digit adds six bits below those held, and a byte is taken from the top once eight are
// there. For "TW", 19 and 22 make 12 bits: the byte 0x4D goes out and four bits wait for the next
// digit. Bits left over at the end are padding and are dropped.
std::vector<uint8_t> FromBase64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t digit = kDigits.find(c);
    EXPECT_NE(digit, std::string::npos) << "not base64: " << c;
    bits = bits << 6 | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return bytes;
}

// A screen of every colour in stripes, noise (which compresses poorly, so many pieces) and a
// caption, on a palette of distinct colours.
Graphics TestScreen() {
  Graphics graphics;
  graphics.EnterGraphicsMode();
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 % 64);
  graphics.SetPalette(palette, 0, 255);
  uint32_t noise = 1;
  for (int y = 0; y < Graphics::kHeight; ++y) {
    for (int x = 0; x < Graphics::kWidth; ++x) {
      noise = noise * 1103515245 + 12345;
      // The noise takes the top byte because the low bits of such a generator repeat after a few
      // steps. The fixed seed gives the same screen on every run.
      graphics.DrawPoint(y < 100 ? (x + y) % 256 : static_cast<int>(noise >> 24), x, y);
    }
  }
  graphics.DrawText(15, 0, "Frame 17 of 32  ", 100, 185);
  return graphics;
}

// A sixel picture as its colour registers, pixel by pixel (-1 where none was painted, -2 where
// more than one was), with its raster size and the registers' colours in percent.
struct SixelPicture {
  int width = 0, height = 0;
  std::vector<int> pixels;
  std::map<int, std::array<int, 3>> registers;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

SixelPicture DecodeSixel(const std::string& text) {
  SixelPicture picture;
  size_t at = text.find('q');
  // The second parameter, 1, leaves unpainted pixels as they were on the terminal, so the picture
  // has to paint its background too.
  EXPECT_EQ(text.substr(0, at + 1), "\x1bP0;1q");
  const auto number = [&] {
    int value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
      value = value * 10 + (text[at++] - '0');
    return value;
  };
  int x = 0, top = 0, colour = 0;
  ++at;
  while (at < text.size() && text[at] != '\x1b') {
    const char c = text[at++];
    if (c == '"') {
      // The raster attributes are the pixel aspect in two numbers, then width and height. They
      // must come before the first sixel: until then the size is 0 by 0 and every painted pixel
      // counts as outside.
      std::array<int, 4> raster{};
      for (int& value : raster) {
        value = number();
        if (text[at] == ';') ++at;
      }
      picture.width = raster[2];
      picture.height = raster[3];
      picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), -1);
    } else if (c == '#') {
      // A number alone selects a register; one followed by 2 and three percentages also defines
      // its colour as RGB.
      colour = number();
      if (text[at] == ';') {
        ++at;
        EXPECT_EQ(number(), 2);
        for (int& value : picture.registers[colour]) {
          ++at;
          value = number();
        }
      }
    } else if (c == '$') {
      // Back to the left edge of the same band of six rows, where another colour can fill the
      // pixels still open.
      x = 0;
    } else if (c == '-') {
      x = 0;
      top += 6;
    } else {
      // A plain character is a run of one, while "!12~" stands for twelve columns of "~".
      int count = 1;
      char sixel = c;
      if (c == '!') {
        count = number();
        sixel = text[at++];
      }
      for (int i = 0; i < count; ++i, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          // The character less '?' holds six pixels, the lowest bit on top: '@' paints only the
          // first, 'A' only the second, '~' all six.
          if (((sixel - '?') & (1 << bit)) == 0) continue;
          const int y = top + bit;
          // A height need not be a multiple of six: at 608 rows the last band starts at 606, and
          // only its upper two bits may be set.
          if (x >= picture.width || y >= picture.height) {
            ADD_FAILURE() << "a sixel outside the picture at " << x << ", " << y;
            continue;
          }
          int& pixel = picture.pixels[static_cast<size_t>(y * picture.width + x)];
          // A second painting gives -2 even in the same colour, and since no colour is negative,
          // the comparison with the screen then fails.
          pixel = pixel == -1 ? colour : -2;
        }
      }
    }
  }
  EXPECT_EQ(text.substr(at), "\x1b\\");
  return picture;
}

TEST(EncodeSixel, EveryPixelOnceInItsColourAndTheLastTextRowFilledInColour0) {
  const Graphics graphics = TestScreen();
  struct Case {
    int scale, cellHeight, height;
  };
  // The height is rounded up to whole text rows: 3 * 200 = 600 needs 32 rows of 19, which is 608,
  // and 400 needs 24 rows of 17, which is 408. A cell height of 0 means no rounding.
  for (const Case& c : {Case{1, 0, 200}, {2, 20, 400}, {3, 19, 608}, {2, 17, 408}}) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + ", rows of " + std::to_string(c.cellHeight));
    std::string out;
    EncodeSixel(graphics, c.scale, c.cellHeight, out);
    const SixelPicture picture = DecodeSixel(out);
    ASSERT_EQ(picture.width, Graphics::kWidth * c.scale);
    ASSERT_EQ(picture.height, c.height);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const int screenY = y / c.scale;
        ASSERT_EQ(picture.At(x, y),
                  screenY < Graphics::kHeight ? graphics.Pixel(x / c.scale, screenY) : 0)
            << x << ", " << y;
      }
    }
    for (const auto& [colour, percent] : picture.registers) {
      const Rgb& rgb = graphics.Palette()[static_cast<size_t>(colour)];
      // Adding 31 before dividing by 63 rounds to the nearest percent: 63 gives 100, and 32 gives
      // 3231 / 63 = 51.
      EXPECT_EQ(percent, (std::array<int, 3>{(rgb.red * 100 + 31) / 63, (rgb.green * 100 + 31) / 63,
                                             (rgb.blue * 100 + 31) / 63}))
          << "register " << colour;
    }
  }
}

TEST(EncodeKitty, AnIndexedPngInPiecesPlacedBeforeTheOtherImagesGo) {
  const Graphics graphics = TestScreen();
  for (int scale : {1, 2, 3}) {
    const int image = kKittyImages[static_cast<size_t>(scale)];
    SCOPED_TRACE("scale " + std::to_string(scale) + ", image " + std::to_string(image));
    std::string out;
    EncodeKitty(graphics, scale, image, out);

    // Every other image deleted last, once the picture is whole.
    std::string deletions;
    for (int other : kKittyImages) {
      if (other != image) deletions += "\x1b_Ga=d,d=I,i=" + std::to_string(other) + ",q=2\x1b\\";
    }
    ASSERT_TRUE(out.ends_with(deletions));
    out.resize(out.size() - deletions.size());
    // Commands of at most 4096 bytes of payload, each but the last saying more follow.
    std::string payload;
    size_t at = 0;
    int commands = 0;
    while (at < out.size()) {
      ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "at " << at;
      const size_t end = out.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      const std::string command = out.substr(at + 3, end - at - 3);
      const size_t semicolon = command.find(';');
      ASSERT_NE(semicolon, std::string::npos);
      const std::string keys = command.substr(0, semicolon);
      const std::string data = command.substr(semicolon + 1);
      EXPECT_LE(data.size(), 4096u);
      // With the deletions cut off above, the last piece is the one that ends where the text ends.
      const bool last = end + 2 == out.size();
      const std::string more = last ? "m=0" : "m=1";
      // Only the first command describes the image: a=T sends and shows it, f=100 says PNG, and
      // C=1 leaves the cursor where it is. The later pieces carry nothing but m.
      EXPECT_EQ(keys,
                commands == 0 ? "a=T,f=100,i=" + std::to_string(image) + ",q=2,C=1," + more : more);
      if (!last) {
        // 4096 is a multiple of four, so each piece holds whole groups of base64 digits.
        EXPECT_EQ(data.size(), 4096u);
      }
      payload += data;
      at = end + 2;
      ++commands;
    }
    // The noise in the lower half of the screen is there to make the PNG too large for one piece.
    EXPECT_GT(commands, 1);

    const std::optional<testing::PngImage> png = testing::DecodePng(FromBase64(payload));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png->width, static_cast<uint32_t>(Graphics::kWidth * scale));
    ASSERT_EQ(png->height, static_cast<uint32_t>(Graphics::kHeight * scale));
    ASSERT_EQ(png->palette.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb& colour = graphics.Palette()[i];
      EXPECT_EQ(png->palette[i].red, EightBit(colour.red));
      EXPECT_EQ(png->palette[i].green, EightBit(colour.green));
      EXPECT_EQ(png->palette[i].blue, EightBit(colour.blue));
    }
    for (uint32_t y = 0; y < png->height; ++y) {
      for (uint32_t x = 0; x < png->width; ++x) {
        // Both sides are colour numbers, not colours, as the PNG palette keeps the screen's order.
        ASSERT_EQ(png->At(x, y),
                  graphics.Pixel(static_cast<int>(x) / scale, static_cast<int>(y) / scale))
            << x << ", " << y;
      }
    }
  }
}

// A picture of a screen with a frame on it is small enough to reach the terminal in time.
TEST(EncodeKitty, APictureOfTheScreenIsSmall) {
  Graphics graphics;
  graphics.EnterGraphicsMode();
  graphics.FillRectangle(15, 0, 0, 98, 98);
  for (int x = 0; x < 99; ++x) {
    // A smooth slope through colours 16 to 55: the far corner gives 16 + 784 / 20 = 55.
    for (int y = 0; y < 99; ++y) graphics.DrawPoint(16 + (x * 3 + y * 5) / 20, 111 + x, 51 + y);
  }
  graphics.DrawText(15, 0, "Frame 17 of 32  ", 100, 185);
  std::string out;
  EncodeKitty(graphics, 3, kKittyImages[0], out);
  // At scale 3 the raw pixels would be 960 * 600 * 3 = 1,728,000 bytes, and base64 adds a third,
  // which makes 2,304,000.
  EXPECT_LT(out.size(), 40'000u);  // 2.3 MB as 24-bit pixels
}

}  // namespace
}  // namespace torven::terminal
