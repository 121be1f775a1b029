// Drawing a frame: one frame's cell, plain or run-length coded, drawn point by point centred on
// the graphics screen with its caption, for the user to watch. The records come from
// frame_record.h, which must leave the same pixels.
#pragma once

#include <cstdint>
#include <span>

#include "display/graphics.h"
#include "wax/frame_headers.h"

namespace torven::convert {

struct FrameOrigin {
  int32_t originX = 0;
  int32_t originY = 0;
};

/// Draws frame `frameIndex` (its FMEREC and CELLREC given) from the WAX file's bytes onto
/// `graphics`, then the caption "Frame" + NumberText(slot) + " of" + NumberText(fileFrameCount) + "
/// " at (100, 185). Throws Fault "Illegal function call" (naming the frame) for a negative byte
/// count or a read outside the data buffer, "Out of string space" for a buffer over 32767 bytes.
FrameOrigin DrawFrame(display::Graphics& graphics, std::span<const uint8_t> wax,
                      const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                      int16_t slot, int32_t fileFrameCount);

}  // namespace torven::convert
