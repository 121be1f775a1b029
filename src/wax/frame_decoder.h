// The frame decoder, the one place that reads a frame's cell: plain or run-length coded, decoded
// into a caller's pixel rectangle. DrawFrame decodes onto the graphics screen, the records into
// their blocks, and a whole-frame export into a picture of the frame's own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wax/frame_headers.h"

namespace torven::wax {

/// A caller's pixels: `width` x `height` palette indices, row y starting at pixels + y * stride.
struct PixelRect {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;
  /// Every pixel is 0 before the cell is decoded: the decoder may then write the rectangle whole,
  /// with 0 where the cell draws nothing.
  bool blank = false;
};

/// How a cell is read. The conversion's rules: a plain cell's byte count is the 16-bit product
/// SIZEX x SIZEY and no data buffer holds more than 32767 bytes; an export of whole frames may
/// lift both.
struct CellRules {
  bool plainCountIn16Bits = true;
  int64_t maxBufferBytes = 32767;
};

/// Decodes the cell of frame `frameIndex` (its FMEREC and CELLREC given) from the WAX file's bytes
/// into `target`: the pixel in row k (counted up from the bottom) of column c (1 to SIZEX) lands
/// at (originX + c, originY + SIZEY - k); pixels outside the rectangle are dropped, pixels not
/// drawn keep what `target` held. Throws Fault "Illegal function call" (naming the frame) for a
/// negative byte count or a read outside the data buffer, "Out of string space" for a buffer
/// larger than the rules allow; the pixels put before a fault stay.
void DecodeCell(std::span<const uint8_t> wax, const FMEREC& fme, const CELLREC& cell,
                int32_t frameIndex, const PixelRect& target, int32_t originX, int32_t originY,
                const CellRules& rules = {});

}  // namespace torven::wax
