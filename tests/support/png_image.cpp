/*
 * Decodes a PNG in two passes over the same bytes. A walk over the chunk framing records the chunk
 * types in file order and the grAb data; libpng then supplies the size, palette, tRNS, texts and
 * pixels, pulling its input through ReadFromMemory, which advances the position in a MemoryReader.
 * ReadPng puts file access and a test failure on top of DecodePng, and ExpectFilePalette compares
 * a decoded palette with 6-bit values by way of Scaled.
 */
#include "support/png_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace torven::testing {
namespace {

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// libpng expects exactly `length` bytes when this returns. On a short input png_error does not
// return: it jumps to the setjmp in DecodePng, which then yields nullopt.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

}  // namespace

uint32_t LoadU32BigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::optional<PngImage> DecodePng(const std::vector<uint8_t>& bytes) {
  PngImage image;
  // The 8-byte signature comes first. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, so 13 data bytes at offset 8 put the next chunk at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = LoadU32BigEndian(&bytes[at]);
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    image.chunks.push_back(type);
    if (type == "grAb")
      image.grab.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }

  MemoryReader reader{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  // The identity transform keeps samples as stored, so `pixels` has the one byte per pixel that
  // PngImage::At indexes by when the file is 8-bit with a single channel.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.colourType = png_get_color_type(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  png_colorp colours = nullptr;
  int colourCount = 0;
  // The palette, alpha, text and row pointers belong to libpng's structures, so their contents are
  // copied before png_destroy_read_struct.
  if (png_get_PLTE(png, info, &colours, &colourCount))
    image.palette.assign(colours, colours + colourCount);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr))
    image.transparency = std::vector<uint8_t>(alphas, alphas + alphaCount);
  png_textp texts = nullptr;
  int textCount = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < textCount; ++i) image.texts[texts[i].key] = texts[i].text;
  png_bytepp rows = png_get_rows(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < image.height; ++y)
    image.pixels.insert(image.pixels.end(), rows[y], rows[y] + rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

PngImage ReadPng(const ScratchDir& dir, const std::string& name) {
  std::optional<PngImage> image = DecodePng(dir.Read(name));
  if (!image) ADD_FAILURE() << name << " is not a PNG libpng can read";
  return image.value_or(PngImage{});
}

uint8_t Scaled(uint8_t byte) {
  // The upper two bits are masked off first, so 63 gives 255, 32 gives 130 (129.52 rounded) and 64
  // gives 0.
  return static_cast<uint8_t>(std::lround((byte & 0x3F) * 255.0 / 63.0));
}

void ExpectFilePalette(const PngImage& image, const std::vector<uint8_t>& palette) {
  ASSERT_EQ(image.palette.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(image.palette[i].red, Scaled(palette[3 * i])) << "entry " << i;
    EXPECT_EQ(image.palette[i].green, Scaled(palette[3 * i + 1])) << "entry " << i;
    EXPECT_EQ(image.palette[i].blue, Scaled(palette[3 * i + 2])) << "entry " << i;
  }
}

}  // namespace torven::testing
