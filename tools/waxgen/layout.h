// The compact layout that BuildWax gives a file, shared by the builder and the generators that
// must know in advance whether a description fits.
#pragma once

#include <cstdint>

#include "wax/wax_image.h"
#include "wax/wax_layout.h"

namespace torven::waxgen::layout {

using wax::layout::kActionBytes;
using wax::layout::kHeaderBytes;
using wax::layout::kSequenceBytes;
using wax::layout::kSlots;
inline constexpr int64_t kFmeBytes = 32;  // FMEID1, FMEID2, unused, FMENDX, padding
inline constexpr int64_t kCellHeaderBytes = wax::layout::kCellDataAt;
inline constexpr int64_t kWalkedBytes = wax::kLoadBytes;  // the part of the file the walk can see
inline constexpr int32_t kMaxCellData = 32767;

/// The end of the action and sequence records.
inline constexpr int64_t TablesEnd(int64_t actions, int64_t sequences) {
  return kHeaderBytes + actions * kActionBytes + sequences * kSequenceBytes;
}

}  // namespace torven::waxgen::layout
