// The browser's preview of a frame: its verdict and its whole picture, decoded from the WAX bytes.
#pragma once

#include <cstdint>
#include <span>

#include "display/display.h"
#include "wax/frame_headers.h"

namespace torven::driver {

/// Frame `frameNumber` (1 to `frameCount`) as the preview shows it, with `palette` (768 bytes).
/// A frame that cannot be decoded carries the fault's text and no pixels.
display::FramePreview PreviewFrame(std::span<const uint8_t> wax, const wax::FMEHEADER& headers,
                                   int32_t frameCount, std::span<const uint8_t> palette,
                                   int32_t frameNumber);

}  // namespace torven::driver
