// The PAC file for DRAVIK, as data: where each field of the head and of a record lies and how wide
// it is, the square's numbers and the 200 names. The writer, the reader and every picture of a
// record are built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torven::pac {

/// A little-endian, two's complement field: its byte offset and its width in bytes.
struct Field {
  size_t at = 0;
  size_t bytes = 0;
  constexpr size_t End() const { return at + bytes; }
};

namespace layout {

// The head. Byte 16 is never given a value of its own; it is written as 0.
inline constexpr Field kIdText{0, 16};
inline constexpr Field kRecordCount{17, 2};  // N
inline constexpr size_t kHeadBytes = kRecordCount.End();

// A record's head, before its block buffer; offsets from the record's start.
inline constexpr Field kSlot{0, 2};
inline constexpr Field kTopRow{2, 2};
inline constexpr Field kBottomRow{4, 2};
inline constexpr Field kLeftCol{6, 2};
inline constexpr Field kRightCol{8, 2};
inline constexpr Field kBlockLastWord{10, 4};  // W
inline constexpr size_t kRecordHeadBytes = kBlockLastWord.End();

// The block buffer: words 0 to W, the BlockImage (its two size words, then its pixels) first.
inline constexpr Field kBlockSizeX{0, 2};
inline constexpr Field kBlockSizeY{2, 2};
inline constexpr size_t kBlockPixelsAt = kBlockSizeY.End();

// After the records.
inline constexpr size_t kPaletteBytes = 768;

static_assert(kRecordCount.at > kIdText.End(), "the head's fields do not overlap");
static_assert(kSlot.End() == kTopRow.at && kTopRow.End() == kBottomRow.at &&
                  kBottomRow.End() == kLeftCol.at && kLeftCol.End() == kRightCol.at &&
                  kRightCol.End() == kBlockLastWord.at,
              "a record's head goes out field by field, back to back");

}  // namespace layout

inline constexpr std::string_view kPacIdText = "TORVEN  Varnu 95";
static_assert(kPacIdText.size() == layout::kIdText.bytes);

/// A file holds 0 to 32 records; the conversion fills each with up to 32 frames.
inline constexpr int kFramesPerPac = 32;
/// The files of a run are 1.PAC to 200.PAC.
inline constexpr int kMaxPacFiles = 200;

/// "1.PAC" to "200.PAC".
inline std::string PacFileName(int number) {
  return std::to_string(number) + ".PAC";
}

/// DRAVIK's square: 99 x 99 pixels, rows and columns 0 to 98 around the centre 49. A frame as large
/// as the square, and no larger, is converted.
inline constexpr int kSquareSide = 99;
inline constexpr int kSquareLast = kSquareSide - 1;
inline constexpr int kSquareCentre = kSquareLast / 2;

/// The first and last row and column a frame takes in the square.
struct PacPlacement {
  int16_t topRow = 0;
  int16_t bottomRow = 0;
  int16_t leftCol = 0;
  int16_t rightCol = 0;
  bool operator==(const PacPlacement&) const = default;
};

/// `value` stored in `field` of the bytes from `base` on, its low `field.bytes` bytes
/// little-endian.
inline void PutField(uint8_t* base, Field field, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < field.bytes; ++i)
    base[field.at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

/// The signed value of `field` in the bytes from `base` on.
inline int32_t GetField(const uint8_t* base, Field field) {
  uint32_t bits = 0;
  for (size_t i = 0; i < field.bytes; ++i)
    bits |= static_cast<uint32_t>(base[field.at + i]) << (8 * i);
  const uint32_t sign = uint32_t{1} << (8 * field.bytes - 1);
  return static_cast<int32_t>((bits ^ sign) - sign);
}

/// A record's fields before its block buffer.
struct PacRecordHead {
  int16_t slot = 0;
  PacPlacement placement;
  int32_t blockLastWord = 0;  // W
  bool operator==(const PacRecordHead&) const = default;
};

/// The head of a record in the bytes from `record` on (kRecordHeadBytes of them), field by field.
inline void StoreRecordHead(uint8_t* record, const PacRecordHead& head) {
  PutField(record, layout::kSlot, head.slot);
  PutField(record, layout::kTopRow, head.placement.topRow);
  PutField(record, layout::kBottomRow, head.placement.bottomRow);
  PutField(record, layout::kLeftCol, head.placement.leftCol);
  PutField(record, layout::kRightCol, head.placement.rightCol);
  PutField(record, layout::kBlockLastWord, head.blockLastWord);
}

/// The head of the record whose bytes start at `record` (kRecordHeadBytes of them).
inline PacRecordHead LoadRecordHead(const uint8_t* record) {
  const auto field16 = [record](Field field) {
    return static_cast<int16_t>(GetField(record, field));
  };
  return {field16(layout::kSlot),
          {field16(layout::kTopRow), field16(layout::kBottomRow), field16(layout::kLeftCol),
           field16(layout::kRightCol)},
          GetField(record, layout::kBlockLastWord)};
}

}  // namespace torven::pac
