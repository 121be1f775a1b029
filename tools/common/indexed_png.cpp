/*
 * Encodes an 8-bit palette picture as a PNG held in memory, optionally with a transparent entry 0,
 * a grab offset chunk and a text chunk. EncodeIndexedPng first gathers all the data libpng will
 * point to, then arms the error jump, sets up the chunks and writes them in one call. The output
 * reaches the result vector through a write callback.
 */
#include "common/indexed_png.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace torven::tools {

namespace {

// The io pointer is the vector given to png_set_write_fn; libpng calls this repeatedly, so each
// piece goes at the end.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Going through uint32_t keeps the two's complement bits of a negative value: -2 is stored as FF
// FF FF FE.
void StoreS32BigEndian(uint8_t* out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

// Everything that must outlive a longjmp lives in the caller's frame or here, built before setjmp.
struct EncoderInputs {
  std::vector<png_color> colours;
  std::vector<png_bytep> rows;
  // Alpha 0 makes palette entry 0 fully transparent when it is passed as the sole tRNS entry.
  png_byte transparentAlpha = 0;
  png_unknown_chunk grab{};
  uint8_t grabData[8] = {};
  std::string keyword;
  std::string text;
  png_text textChunk{};
};

}  // namespace

std::array<uint8_t, 768> ScalePalette(std::span<const uint8_t> pacPalette) {
  std::array<uint8_t, 768> out{};
  // A short palette leaves the remaining entries 0, and bytes past 768 are ignored.
  for (size_t i = 0; i < out.size() && i < pacPalette.size(); ++i)
    out[i] = ScaleIntensity(pacPalette[i]);
  return out;
}

std::vector<uint8_t> EncodeIndexedPng(const IndexedPicture& picture) {
  // Widening before multiplying avoids int overflow, and the exact size match keeps every row
  // pointer below inside the pixels.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    throw std::runtime_error("picture size does not match its pixels");

  EncoderInputs in;
  for (int i = 0; i < 256; ++i)
    in.colours.push_back(
        {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]});
  for (int y = 0; y < picture.height; ++y)
    in.rows.push_back(
        const_cast<png_bytep>(&picture.pixels[static_cast<size_t>(y) * picture.width]));
  if (picture.grab) {
    // Five bytes are the four-letter chunk name plus its terminating zero.
    std::memcpy(in.grab.name, kGrabChunk, 5);
    StoreS32BigEndian(in.grabData, picture.grab->x);
    StoreS32BigEndian(in.grabData + 4, picture.grab->y);
    in.grab.data = in.grabData;
    in.grab.size = sizeof in.grabData;
    in.grab.location = PNG_HAVE_PLTE;
  }
  in.keyword = picture.textKeyword;
  in.text = picture.text;
  in.textChunk.compression = PNG_TEXT_COMPRESSION_NONE;
  in.textChunk.key = in.keyword.data();
  in.textChunk.text = in.text.data();
  in.textChunk.text_length = in.text.size();

  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) throw std::runtime_error("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, where setjmp then returns nonzero, so both
  // failures share one cleanup.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG encoder failed");
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, in.colours.data(), static_cast<int>(in.colours.size()));
  if (picture.transparentZero) png_set_tRNS(png, info, &in.transparentAlpha, 1, nullptr);
  if (picture.grab) {
    // Without this, libpng's default handling of unknown chunks could drop the grab chunk.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                reinterpret_cast<png_const_bytep>(kGrabChunk), 1);
    png_set_unknown_chunks(png, info, &in.grab, 1);
    // Places the chunk after the palette and before the image data.
    png_set_unknown_chunk_location(png, info, 0, PNG_HAVE_PLTE);
  }
  if (!in.keyword.empty()) png_set_text(png, info, &in.textChunk, 1);
  png_set_rows(png, info, in.rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace torven::tools
