// Encodes an indexed PNG (colour type 3, 8 bits) in memory: the pixels are palette indices and the
// palette is a PAC file's own, so a picture keeps every index exactly as the file has it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torven::tools {

/// A private ancillary chunk: the picture's offset from its hot spot.
inline constexpr char kGrabChunk[] = "grAb";

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;         // width * height palette indices, rows top to bottom
  std::array<uint8_t, 768> palette{};  // 8-bit red, green, blue per entry
  bool transparentZero = true;         // a one-entry tRNS makes index 0 transparent
  struct Grab {
    int32_t x = 0;
    int32_t y = 0;
  };
  std::optional<Grab> grab;  // written as a grAb chunk before the image data
  std::string textKeyword;   // a tEXt chunk when not empty
  std::string text;
};

/// The 8-bit form of a 6-bit intensity (the low 6 bits of `byte`): v * 255 / 63, rounded.
inline uint8_t ScaleIntensity(uint8_t byte) {
  const int v = byte & 0x3F;
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

/// The 8-bit palette of a PAC file's 768 palette bytes.
std::array<uint8_t, 768> ScalePalette(std::span<const uint8_t> pacPalette);

/// The PNG file's bytes. Throws std::runtime_error when the encoder fails.
std::vector<uint8_t> EncodeIndexedPng(const IndexedPicture& picture);

}  // namespace torven::tools
