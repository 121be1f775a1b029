// The pictures pacview makes of a PAC file, indexed in the file's own palette: the contact sheet
// (every record's frame in its square as the editor shows it, with its slot number) and the
// single frames.
#pragma once

#include <cstdint>
#include <span>

#include "common/indexed_png.h"
#include "pac/pac_reader.h"

namespace torven::pacview {

/// The palette entry, other than 0 and `avoid`, closest to the 6-bit colour (red, green, blue).
uint8_t ClosestEntry(std::span<const uint8_t> pacPalette, int red, int green, int blue,
                     int avoid = -1);

/// The sheet of a sound file's records, each pixel repeated `scale` times in both directions.
tools::IndexedPicture BuildContactSheet(const pac::PacContents& contents, int scale, bool opaque);

/// One record's block, pixel for pixel, with its placement in the grAb and tEXt chunks.
tools::IndexedPicture BuildFramePicture(const pac::PacContents& contents,
                                        const pac::PacFrameRecord& record, bool opaque);

}  // namespace torven::pacview
