/*
 * Checks the font's glyphs, one byte per row of pixels: printable characters must be visible and
 * distinct, and the other codes tested must be empty.
 */
#include "display/font.h"

#include <gtest/gtest.h>

#include <map>

namespace torven::display {
namespace {

bool Empty(const std::array<uint8_t, kGlyphHeight>& glyph) {
  for (uint8_t row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

TEST(Font, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::map<std::array<uint8_t, kGlyphHeight>, int> seen;
  for (int code = 33; code <= 126; ++code) {
    const auto& glyph = Glyph(static_cast<uint8_t>(code));
    EXPECT_FALSE(Empty(glyph)) << static_cast<char>(code);
    // On a duplicate, emplace keeps the older entry, so the message can name the character that
    // already had this shape.
    auto [it, fresh] = seen.emplace(glyph, code);
    EXPECT_TRUE(fresh) << static_cast<char>(code) << " looks like "
                       << static_cast<char>(it->second);
    // The last column keeps neighbouring cells apart; only the underscore joins up.
    if (code == '_') continue;
    for (uint8_t row : glyph) EXPECT_EQ(row & 1, 0) << static_cast<char>(code);
  }
}

TEST(Font, SpaceAndCodesOutsidePrintableAsciiAreEmpty) {
  // Includes 31, 32 and 127, the codes that border the printable range.
  for (int code : {0, 1, 20, 24, 31, 32, 127, 128, 176, 219, 255}) {
    EXPECT_TRUE(Empty(Glyph(static_cast<uint8_t>(code)))) << code;
  }
}

}  // namespace
}  // namespace torven::display
