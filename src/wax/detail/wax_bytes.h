// The WAX file's bytes read by position, as every reader of the file takes them: the frame
// headers and the frame decoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torven::wax {

/// Fills `out` with the bytes of `file` from `position` on; bytes past its end, and before its
/// start for a negative position, read as 0.
inline void ReadAt(std::span<const uint8_t> file, int64_t position, std::span<uint8_t> out) {
  const auto size = static_cast<int64_t>(file.size());
  const auto wanted = static_cast<int64_t>(out.size());
  // The file's bytes land in out[first - position, last - position).
  const int64_t first = std::clamp<int64_t>(position, 0, size);
  const int64_t last =
      std::clamp<int64_t>(position > size - wanted ? size : position + wanted, 0, size);
  if (first >= last) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const auto lead = static_cast<size_t>(first - position);
  const auto count = static_cast<size_t>(last - first);
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(lead), 0);
  std::copy_n(file.begin() + first, count, out.begin() + static_cast<ptrdiff_t>(lead));
  std::fill(out.begin() + static_cast<ptrdiff_t>(lead + count), out.end(), 0);
}

}  // namespace torven::wax
