/*
 * Checks a frame's size, then has DecodeCell draw it into a zeroed buffer of exactly that size.
 * SizeProblem runs before the buffer is made, which keeps it to at most 4096 x 4096 bytes.
 */
#include "wax/whole_frame.h"

#include <algorithm>

#include "base/fault.h"

namespace torven::wax {

// A plain cell sets the reach with 4096 x 4096 = 16777216 bytes after the header; a coded one
// needs at most 4 x 4096 + 32767 = 49151.
static_assert(kWholeFrameReach >= (int64_t{1} << 31) + 24 + 4 * kMaxSide + 32767,
              "a coded cell's table and data lie within the reach");

std::string SizeProblem(const CELLREC& cell) {
  if (cell.SIZEX >= 0 && cell.SIZEY >= 0 && cell.SIZEX <= kMaxSide && cell.SIZEY <= kMaxSide)
    return "";
  return "its size " + std::to_string(cell.SIZEX) + " x " + std::to_string(cell.SIZEY) +
         " is outside 0 to " + std::to_string(kMaxSide) + " a side";
}

WholeFrame DecodeWholeFrame(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                            int32_t frameIndex) {
  if (std::string problem = SizeProblem(cell); !problem.empty())
    throw Fault(FaultKind::kUnusableWax, std::move(problem));
  WholeFrame frame;
  frame.width = std::clamp<int32_t>(cell.SIZEX, 0, kMaxSide);
  frame.height = std::clamp<int32_t>(cell.SIZEY, 0, kMaxSide);
  // A side of 0 passes the check and gives an empty buffer.
  frame.pixels.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
  // Column 1 lands at x 0 and a column's bottom row at the picture's last row.
  const PixelRect target{frame.pixels.data(), frame.width, frame.height, frame.width};
  DecodeCell(wax, fme, cell, frameIndex, target, -1, -1, kWholeFrameRules);
  return frame;
}

}  // namespace torven::wax
