// Number helpers shared by the file formats: half-to-even rounding, the 16-bit steps (wrapping or
// saturating) and little-endian fields.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace torven {

/// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
inline int64_t RoundHalfEven(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;
  if (fraction > 0.5) return static_cast<int64_t>(floor) + 1;
  if (fraction < 0.5) return static_cast<int64_t>(floor);
  int64_t low = static_cast<int64_t>(floor);
  return (low % 2 == 0) ? low : low + 1;
}

/// The low 16 bits of `value` as a signed 16-bit integer: a 16-bit step taken on purpose, whose
/// wrap files and records rely on (32768 -> -32768).
constexpr int16_t Wrap16(int64_t value) {
  return static_cast<int16_t>(value);
}

/// `value` held to -32768..32767: a value too large for its 16-bit field reads as the nearest end.
constexpr int16_t Saturate16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

/// `value` held to 0..65535, as Saturate16 for an unsigned field.
constexpr uint16_t SaturateU16(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint16_t>::max()));
}

inline int32_t LoadS32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

inline int16_t LoadS16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

inline uint16_t LoadU16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void StoreU16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void AppendS16(std::vector<uint8_t>& out, int16_t value) {
  auto bits = static_cast<uint16_t>(value);
  out.push_back(static_cast<uint8_t>(bits & 0xFF));
  out.push_back(static_cast<uint8_t>(bits >> 8));
}

inline void AppendS32(std::vector<uint8_t>& out, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

}  // namespace torven
