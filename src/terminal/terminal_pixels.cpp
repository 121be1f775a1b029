/*
 * Turns the palette-indexed graphics screen into escape sequences that draw it as pixels, enlarged
 * by a whole scale. EncodeSixel defines the colours in use and then sends bands six rows high,
 * with one pass for each colour present in the band. EncodeKitty expands the picture to 24-bit
 * colour, codes it as base64 and sends it in chunks. Both append to the caller's string and raise
 * a scale below 1 to 1, whereas WholeScale gives 0 when the screen does not fit.
 */
#include "terminal/terminal_pixels.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "terminal/terminal_picture.h"

namespace torven::terminal {

using display::Graphics;
using display::Rgb;
namespace {

constexpr int kW = Graphics::kWidth;
constexpr int kH = Graphics::kHeight;

// `count` sixels of `sixel`, run-length coded.
void AppendRun(std::string& out, char sixel, int count) {
  // A coded run takes at least three characters, so it saves space only from four on.
  if (count >= 4) {
    out += '!';
    AppendDecimal(out, count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

// Maps 0..63 to 0..100, rounded to nearest: 32 gives 3231 / 63 = 51, and 63 gives 100.
int Percent(uint8_t sixBit) {
  return ((sixBit & 63) * 100 + 31) / 63;
}

}  // namespace

int WholeScale(int pixelWidth, int pixelHeight) {
  return std::max(0, std::min(pixelWidth / kW, pixelHeight / kH));
}

void EncodeSixel(const Graphics& graphics, int scale, std::string& out) {
  scale = std::max(scale, 1);
  const std::span<const uint8_t> pixels = graphics.Pixels();
  std::bitset<256> used;
  for (uint8_t pixel : pixels) used.set(pixel);
  // P2 = 1: every pixel is given a colour, so none is left to the background.
  out += "\x1bP0;1q\"1;1;";
  AppendDecimal(out, kW * scale);
  out += ';';
  AppendDecimal(out, kH * scale);
  for (int colour = 0; colour < 256; ++colour) {
    if (!used[colour]) continue;
    const Rgb& rgb = graphics.Palette()[colour];
    out += '#';
    AppendDecimal(out, colour);
    out += ";2;";
    AppendDecimal(out, Percent(rgb.red));
    out += ';';
    AppendDecimal(out, Percent(rgb.green));
    out += ';';
    AppendDecimal(out, Percent(rgb.blue));
  }
  const int height = kH * scale;
  std::array<uint8_t, 6 * kW> band{};  // the band's six rows of source colours
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    std::bitset<256> inBand;
    for (int r = 0; r < rows; ++r) {
      // The division repeats source rows: at scale 4 the first band takes rows 0 to 3 from source
      // row 0 and rows 4 and 5 from source row 1.
      const uint8_t* source = &pixels[static_cast<size_t>((top + r) / scale) * kW];
      std::copy(source, source + kW, &band[static_cast<size_t>(r) * kW]);
      for (int x = 0; x < kW; ++x) inBand.set(source[x]);
    }
    bool first = true;
    for (int colour = 0; colour < 256; ++colour) {
      if (!inBand[colour]) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      AppendDecimal(out, colour);
      char runSixel = 0;
      int runLength = 0;
      for (int x = 0; x < kW; ++x) {
        int bits = 0;
        for (int r = 0; r < rows; ++r) {
          if (band[static_cast<size_t>(r) * kW + x] == colour) bits |= 1 << r;
        }
        // Bit r stands for row r of the band, the top row lowest. A colour in rows 0 and 2 has
        // bits 5 and becomes 'D'; six set bits give '~'.
        char sixel = static_cast<char>('?' + bits);
        if (sixel != runSixel && runLength > 0) {
          AppendRun(out, runSixel, runLength);
          runLength = 0;
        }
        runSixel = sixel;
        // Each source pixel is `scale` wide, so enlarging sideways only lengthens the run.
        runLength += scale;
      }
      // A trailing empty run draws nothing: leave it out.
      if (runSixel != '?') AppendRun(out, runSixel, runLength);
    }
    out += '-';
  }
  out += "\x1b\\";
}

void EncodeKitty(const Graphics& graphics, int scale, std::string& out) {
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  scale = std::max(scale, 1);
  const int width = kW * scale, height = kH * scale;
  std::array<std::array<uint8_t, 3>, 256> rgb{};
  for (int i = 0; i < 256; ++i) {
    const Rgb& colour = graphics.Palette()[i];
    rgb[i] = {EightBit(colour.red), EightBit(colour.green), EightBit(colour.blue)};
  }
  std::string data;
  data.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& colour = rgb[graphics.Pixel(x / scale, y / scale)];
      data.append(reinterpret_cast<const char*>(colour.data()), 3);
    }
  }
  std::string encoded;
  encoded.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {  // a multiple of 3 bytes: no padding
    // The casts through uint8_t keep a signed char from spreading its sign bit over the other two
    // bytes.
    uint32_t word = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 |
                    uint8_t(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) encoded += kBase64[(word >> shift) & 63];
  }
  constexpr size_t kChunk = 4096;
  for (size_t start = 0; start < encoded.size(); start += kChunk) {
    // With 10000 characters the chunks hold 4096, 4096 and 1808, and only the third is last. The
    // >= keeps an exact multiple from needing an empty closing chunk.
    bool last = start + kChunk >= encoded.size();
    out += "\x1b_G";
    if (start == 0) {
      // Image 31, quiet, the cursor left where it is.
      out += "a=T,f=24,i=31,q=2,C=1,s=";
      AppendDecimal(out, width);
      out += ",v=";
      AppendDecimal(out, height);
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(encoded, start, kChunk);
    out += "\x1b\\";
  }
}

}  // namespace torven::terminal
