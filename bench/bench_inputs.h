// The benchmark's inputs, built in memory: the long conversion file and the file with the largest
// frame count the walk allows.
#pragma once

#include <cstdint>
#include <vector>

namespace torven::bench {

/// Frame count of the largest file: 32767, so that its 1024 sequences x 32 slots fill the frame
/// table exactly (frameCount + 1 entries).
inline constexpr int32_t kLargestFrameCount = 32767;

/// A generated file of `frames` varied frames up to maxSize x maxSize, plain and coded.
std::vector<uint8_t> ConversionWax(int frames, int maxSize = 99);

/// 32767 frames within the 32000 bytes the walk reads: 32 actions of 32 sequences, the 1024
/// sequence records 4 bytes apart over one shared run of 1055 words, each the offset of its own
/// FME header and cell (up to 99 x 99) further on.
std::vector<uint8_t> LargestCountWax();

}  // namespace torven::bench
