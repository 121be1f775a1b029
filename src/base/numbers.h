// Number helpers shared by the file formats: half-to-even rounding and little-endian fields.
#pragma once

#include <cmath>
#include <cstdint>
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

inline int32_t LoadS32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

inline int16_t LoadS16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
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
