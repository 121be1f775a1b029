// The contact sheet of pacview and waxview: every block in its 99 x 99 square as the editor shows
// it, with its number above, on grey bands and grid lines, indexed in a PAC file's palette.
#pragma once

#include <cstdint>
#include <span>

#include "common/indexed_png.h"
#include "pac/pac_format.h"

namespace torven::tools {

/// One cell of the sheet: a block of pixels and where its top-left pixel lies in the square.
struct SheetEntry {
  int number = 0;  // shown above the square: a record's slot, a frame's number
  pac::PacPlacement placement;
  int width = 0;
  int height = 0;
  std::span<const uint8_t> pixels;  // width * height palette indices, rows top to bottom
};

/// The palette entry, other than 0 and `avoid`, closest to the 6-bit colour (red, green, blue).
uint8_t ClosestEntry(std::span<const uint8_t> pacPalette, int red, int green, int blue,
                     int avoid = -1);

/// The sheet of `entries` in the 768 bytes of `pacPalette`, each pixel repeated `scale` times in
/// both directions; colour 0 is transparent unless `opaque`. The square clips a block that
/// reaches past it.
IndexedPicture BuildContactSheet(std::span<const SheetEntry> entries,
                                 std::span<const uint8_t> pacPalette, int scale, bool opaque);

}  // namespace torven::tools
