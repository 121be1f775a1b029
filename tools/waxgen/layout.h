// The compact layout that BuildWax gives a file, shared by the builder and the generators that
// must know in advance whether a description fits.
#pragma once

#include <cstdint>

namespace torven::waxgen::layout {

inline constexpr int64_t kHeaderBytes = 32 + 128;    // fixed fields, then the action table
inline constexpr int64_t kActionBytes = 28 + 128;    // unused bytes, then 32 sequence offsets
inline constexpr int64_t kSequenceBytes = 16 + 128;  // unused bytes, then 32 frame offsets
inline constexpr int64_t kFmeBytes = 32;             // FMEID1, FMEID2, unused, FMENDX, padding
inline constexpr int64_t kCellHeaderBytes = 24;      // SIZEX, SIZEY, COMP, DATASZE, 8 unused
inline constexpr int64_t kWalkedBytes = 32000;       // the part of the file the walk can see
inline constexpr int kSlots = 32;
inline constexpr int32_t kMaxCellData = 32767;

/// The end of the action and sequence records.
inline constexpr int64_t TablesEnd(int64_t actions, int64_t sequences) {
  return kHeaderBytes + actions * kActionBytes + sequences * kSequenceBytes;
}

}  // namespace torven::waxgen::layout
