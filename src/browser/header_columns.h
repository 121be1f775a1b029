// The browser's eight columns of frame header fields: their headings, where each starts and the
// value each shows. The browser draws them; waxview's table prints the same columns.
#pragma once

#include <array>
#include <cstdint>

#include "wax/frame_headers.h"

namespace torven::browser {

struct HeaderColumn {
  int column;  // 1-based, where the heading and the values start
  const char* heading;
};

inline constexpr std::array<HeaderColumn, 8> kHeaderColumns{{{1, "Frame#"},
                                                             {10, "FMEID1"},
                                                             {20, "FMEID2"},
                                                             {30, "FMENDX"},
                                                             {40, "SIZEX"},
                                                             {50, "SIZEY"},
                                                             {60, "COMP"},
                                                             {70, "DATASZE"}}};

/// The values of frame number `frameNumber` (1 up) in the order of kHeaderColumns.
inline std::array<int32_t, kHeaderColumns.size()> HeaderValues(int32_t frameNumber,
                                                               const wax::FMEREC& fme,
                                                               const wax::CELLREC& cell) {
  return {frameNumber, fme.FMEID1, fme.FMEID2, fme.FMENDX,
          cell.SIZEX,  cell.SIZEY, cell.COMP,  cell.DATASZE};
}

}  // namespace torven::browser
