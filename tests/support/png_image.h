// PNG files of the tools read back for tests: the pixels, the palette, tRNS, the grAb chunk, the
// texts and the order of the chunks.
#pragma once

#include <png.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace torven::testing {

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = -1;
  int bitDepth = 0;
  std::vector<png_color> palette;
  std::optional<std::vector<uint8_t>> transparency;  // tRNS alphas
  std::vector<uint8_t> pixels;
  std::vector<std::string> chunks;  // chunk types in file order
  std::vector<uint8_t> grab;        // the grAb chunk's data
  std::map<std::string, std::string> texts;
  uint8_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t LoadU32BigEndian(const uint8_t* p);

/// The picture, or nullopt when libpng cannot read it.
std::optional<PngImage> DecodePng(const std::vector<uint8_t>& bytes);

/// `name` in `dir` decoded; a test failure (and an empty image) when it is no PNG.
PngImage ReadPng(const ScratchDir& dir, const std::string& name);

/// The 8-bit form of a 6-bit palette byte.
uint8_t Scaled(uint8_t byte);

/// Expects the picture's palette to be `palette` (768 bytes of 6-bit intensities) scaled.
void ExpectFilePalette(const PngImage& image, const std::vector<uint8_t>& palette);

}  // namespace torven::testing
