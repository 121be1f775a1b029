// A frame of a WAX file whole, as waxview exports it and the browser previews it: decoded by the
// frame decoder into a picture of the frame's own size, its cell read whatever its size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wax/frame_decoder.h"
#include "wax/frame_headers.h"

namespace torven::wax {

/// The largest side a frame picture has, so that a hostile header cannot make one of gigabytes.
inline constexpr int32_t kMaxSide = 4096;

/// A plain cell's byte count is SIZEX x SIZEY in full and its buffer holds any frame up to
/// kMaxSide a side; coded cells keep their 16-bit DATASZE.
inline constexpr CellRules kWholeFrameRules{false, int64_t{kMaxSide} * kMaxSide};

/// No read of a whole frame reaches further into a WAX file: a 32-bit cell offset, the cell
/// header and the larger of a plain cell's pixels and a coded cell's column table and data.
inline constexpr int64_t kWholeFrameReach =
    (int64_t{1} << 31) + 24 + kWholeFrameRules.maxBufferBytes;

/// A frame's pixels: width x height palette indices, rows top to bottom, each left to right.
struct WholeFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

/// Why a frame of this size cannot become a picture at all ("its size 5000 x 2 is outside 0 to
/// 4096 a side"), or "" when it can.
std::string SizeProblem(const CELLREC& cell);

/// Decodes frame `frameIndex` from the WAX file's bytes into a picture of SIZEX x SIZEY; pixels a
/// coded column places above the top are dropped, pixels not drawn are 0. Throws Fault
/// kUnusableWax with its SizeProblem for a size outside 0 to kMaxSide, and the faults of
/// DecodeCell ("Illegal function call" while decoding frame N).
WholeFrame DecodeWholeFrame(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                            int32_t frameIndex);

}  // namespace torven::wax
