// The graphics screen's 8 x 14 font: our own glyphs for the printable ASCII characters.
#pragma once

#include <array>
#include <cstdint>

namespace torven::display {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 14;

/// The 14 rows of the glyph for `code`, top first; bit 7 of a row is its leftmost pixel.
/// Codes without a glyph of their own give an empty cell.
const std::array<uint8_t, kGlyphHeight>& Glyph(uint8_t code);

}  // namespace torven::display
