#include "terminal/detail/terminal_pixels.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <new>
#include <string_view>

#include "terminal/detail/terminal_picture.h"

namespace torven::terminal {

using display::Graphics;
using display::Rgb;
namespace {

constexpr int kW = Graphics::kWidth;
constexpr int kH = Graphics::kHeight;

// `count` sixels of `sixel`, run-length coded.
void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    AppendDecimal(out, count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

int Percent(uint8_t sixBit) {
  return ((sixBit & 63) * 100 + 31) / 63;
}

void AppendU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendChunk(std::string& out, const char (&type)[5], std::string_view data) {
  AppendU32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.append(type, 4);
  out.append(data);
  const auto* checked = reinterpret_cast<const Bytef*>(out.data() + typeAt);
  AppendU32(out, static_cast<uint32_t>(crc32(0, checked, static_cast<uInt>(4 + data.size()))));
}

// The screen as an indexed PNG file, each pixel a square of `scale`: a palette index a pixel
// keeps the picture three times smaller than RGB before it is compressed, and quick to compress.
std::string IndexedPng(const Graphics& graphics, int scale) {
  const int width = kW * scale, height = kH * scale;
  const auto rowBytes = static_cast<size_t>(width) + 1;  // a filter byte (none) before each row
  std::string rows(rowBytes * static_cast<size_t>(height), '\0');
  for (int y = 0; y < height; ++y) {
    char* row = &rows[static_cast<size_t>(y) * rowBytes + 1];
    if (y % scale != 0) {
      std::copy_n(row - rowBytes, width, row);  // the same screen row again
      continue;
    }
    for (int x = 0; x < kW; ++x)
      std::fill_n(row + x * scale, scale, static_cast<char>(graphics.Pixel(x, y / scale)));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  // With a bound-sized buffer the only failure is zlib's own memory: no picture, as for ours.
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                1) != Z_OK)
    throw std::bad_alloc();
  packed.resize(packedSize);

  std::string header;
  AppendU32(header, static_cast<uint32_t>(width));
  AppendU32(header, static_cast<uint32_t>(height));
  header += std::string_view("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed, no interlace
  std::string palette;
  for (const Rgb& colour : graphics.Palette()) {
    palette += static_cast<char>(EightBit(colour.red));
    palette += static_cast<char>(EightBit(colour.green));
    palette += static_cast<char>(EightBit(colour.blue));
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "PLTE", palette);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

// Every kitty image but `kept`, with its data.
void DeleteKittyImagesBut(int kept, std::string& out) {
  for (int image : kKittyImages) {
    if (image == kept) continue;
    out += "\x1b_Ga=d,d=I,i=";
    AppendDecimal(out, image);
    out += ",q=2\x1b\\";
  }
}

}  // namespace

int WholeScale(int pixelWidth, int pixelHeight) {
  return std::max(0, std::min(pixelWidth / kW, pixelHeight / kH));
}

void EncodeSixel(const Graphics& graphics, int scale, int cellHeight, std::string& out) {
  scale = std::max(scale, 1);
  const std::span<const uint8_t> pixels = graphics.Pixels();
  const int screenHeight = kH * scale;
  const int height =
      cellHeight > 0 ? (screenHeight + cellHeight - 1) / cellHeight * cellHeight : screenHeight;
  std::bitset<256> used;
  for (uint8_t pixel : pixels) used.set(pixel);
  if (height > screenHeight) used.set(0);
  // P2 = 1: every pixel is given a colour, so none is left to the background.
  out += "\x1bP0;1q\"1;1;";
  AppendDecimal(out, kW * scale);
  out += ';';
  AppendDecimal(out, height);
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
  std::array<uint8_t, 6 * kW> band{};  // the band's six rows of source colours
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    std::bitset<256> inBand;
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = &band[static_cast<size_t>(r) * kW];
      if (top + r >= screenHeight) {
        std::fill(row, row + kW, uint8_t{0});  // below the screen, to the row's end
        inBand.set(0);
        continue;
      }
      const uint8_t* source = &pixels[static_cast<size_t>((top + r) / scale) * kW];
      std::copy(source, source + kW, row);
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
        char sixel = static_cast<char>('?' + bits);
        if (sixel != runSixel && runLength > 0) {
          AppendRun(out, runSixel, runLength);
          runLength = 0;
        }
        runSixel = sixel;
        runLength += scale;
      }
      // A trailing empty run draws nothing: leave it out.
      if (runSixel != '?') AppendRun(out, runSixel, runLength);
    }
    out += '-';
  }
  out += "\x1b\\";
}

int OtherKittyImage(int image) {
  return image % 2 != 0 ? image + 1 : image - 1;
}

void DeleteKittyImages(std::string& out) {
  DeleteKittyImagesBut(0, out);
}

void EncodeKitty(const Graphics& graphics, int scale, int image, std::string& out) {
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string png = IndexedPng(graphics, std::max(scale, 1));
  std::string encoded;
  encoded.reserve((png.size() + 2) / 3 * 4);
  for (size_t i = 0; i < png.size(); i += 3) {
    const size_t left = png.size() - i;
    uint32_t word = uint32_t(uint8_t(png[i])) << 16;
    if (left > 1) word |= uint32_t(uint8_t(png[i + 1])) << 8;
    if (left > 2) word |= uint8_t(png[i + 2]);
    for (int k = 0; k < 4; ++k)
      encoded += k <= static_cast<int>(std::min<size_t>(left, 3))
                     ? kBase64[(word >> (18 - 6 * k)) & 63]
                     : '=';
  }
  // The protocol takes at most 4096 bytes of payload a command; the first names the picture.
  constexpr size_t kChunk = 4096;
  for (size_t start = 0; start < encoded.size(); start += kChunk) {
    const bool last = start + kChunk >= encoded.size();
    out += "\x1b_G";
    // Quiet, and the cursor left where it is.
    if (start == 0) {
      out += "a=T,f=100,i=";
      AppendDecimal(out, image);
      out += ",q=2,C=1,";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(encoded, start, kChunk);
    out += "\x1b\\";
  }
  // Only now that the new picture is shown does the old one go, whichever maker's it was.
  DeleteKittyImagesBut(image, out);
}

}  // namespace torven::terminal
