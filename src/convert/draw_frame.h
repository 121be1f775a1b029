// Drawing a frame: one frame's cell decoded (wax/frame_decoder.h) centred onto the graphics screen,
// with its caption, for the user to watch. The records are decoded by the same decoder
// (frame_record.h).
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
/// `graphics`, centred and clipped to the screen, then the caption "Frame" + NumberText(slot) +
/// " of" + NumberText(fileFrameCount) + "  " at (100, 185). Throws the faults of DecodeCell; the
/// points drawn before a fault stay and no caption is drawn.
FrameOrigin DrawFrame(display::Graphics& graphics, std::span<const uint8_t> wax,
                      const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                      int16_t slot, int32_t fileFrameCount);

}  // namespace torven::convert
