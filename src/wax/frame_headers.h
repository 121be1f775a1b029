// The frame header table FMEHEADER: every frame's FME header and cell header fields, by frame
// number. Shown by the browser, tested and decoded by the conversion.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wax/frame_table.h"

namespace torven::wax {

struct FMEREC {
  int32_t FMEID1 = 0;
  int32_t FMEID2 = 0;
  int32_t FMENDX = 0;  // byte offset of the frame's cell header
};

struct CELLREC {
  int16_t SIZEX = 0;
  int16_t SIZEY = 0;
  int16_t DATASZE = 0;
  int16_t COMP = 0;
};

struct FMEHEADER {
  /// fme[i - 1] and cell[i - 1] belong to frame number i.
  std::vector<FMEREC> fme;
  std::vector<CELLREC> cell;
};

/// Reads the fields of frames 1 to frameCount from the WAX file's bytes: all FME headers first,
/// then all cell headers; bytes past the end read as 0 and a negative FMENDX gives cell fields of
/// 0.
FMEHEADER ReadFrameHeaders(std::span<const uint8_t> wax, const FrameTable& frameTable,
                           int32_t frameCount);

/// The frame numbers that have a row: 1 to the least of `frameCount` (none when it is below 1)
/// and the FME and cell rows `headers` holds. Every stage that walks the frames stops there.
int32_t FrameRows(const FMEHEADER& headers, int32_t frameCount);

}  // namespace torven::wax
