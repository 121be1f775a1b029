// Where the WAX file keeps what the program reads: the header's action table, the records' slot
// tables, the FME header's and the cell header's fields. Shared by the reading code, the file
// generator, the benchmarks, the seeds and the tests.
#pragma once

#include <cstdint>

namespace torven::wax::layout {

inline constexpr int kSlots =
    32;  // actions in the header, sequences per action, frames per sequence

inline constexpr int64_t kFrameCountAt = 8;      // in the header
inline constexpr int64_t kActionTableAt = 32;    // in the header: kSlots action offsets
inline constexpr int64_t kSequenceSlotsAt = 28;  // in an action record: kSlots sequence offsets
inline constexpr int64_t kFrameSlotsAt = 16;     // in a sequence record: kSlots FME offsets
inline constexpr int64_t kHeaderBytes = kActionTableAt + 4 * kSlots;
inline constexpr int64_t kActionBytes = kSequenceSlotsAt + 4 * kSlots;
inline constexpr int64_t kSequenceBytes = kFrameSlotsAt + 4 * kSlots;

// FME header fields.
inline constexpr int64_t kFmeId1At = 0;
inline constexpr int64_t kFmeId2At = 4;
inline constexpr int64_t kFmeCellAt = 12;  // FMENDX

// Cell header fields, 32 bits each of which the low 16 count, then the cell's data.
inline constexpr int64_t kSizeXAt = 0;
inline constexpr int64_t kSizeYAt = 4;
inline constexpr int64_t kCompAt = 8;
inline constexpr int64_t kDataSizeAt = 12;
inline constexpr int64_t kCellDataAt = 24;  // plain pixels, or a coded cell's column table

}  // namespace torven::wax::layout
