// The WAX file image: the first 32000 bytes of the WAX file as 32-bit words, and the frame count.
// Built by the main sequence, read by the frame walk only, released after it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace torven::wax {

inline constexpr int kImageWords = 16192;
inline constexpr int kLoadBytes = 32000;

struct WaxImage {
  /// Word k (1-based) is words[k - 1]; words 8001 to 16192 are always 0.
  std::vector<int32_t> words;
  /// The header's frame count, the signed word at byte offset 8.
  int32_t frameCount = 0;
};

/// Builds the image from `loadBuffer`, the file's first 32000 bytes (zeros past its end).
WaxImage LoadWaxImage(std::span<const uint8_t> loadBuffer);

}  // namespace torven::wax
