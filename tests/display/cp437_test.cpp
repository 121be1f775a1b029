#include "display/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace torven::display {
namespace {

TEST(Cp437, GlyphsOfSampleCodes) {
  struct Case {
    uint8_t code;
    char32_t unicode;
    const char* utf8;
    char ascii;
  };
  // Codes below 32 count as glyphs here, not as control characters. A '?' marks a glyph without an
  // ASCII lookalike, such as codes 1 and 127.
  for (const Case& c : {
           Case{0, U' ', " ", ' '},
           Case{1, U'\u263A', "\xE2\x98\xBA", '?'},
           Case{20, U'\u00B6', "\xC2\xB6", 'P'},
           Case{21, U'\u00A7', "\xC2\xA7", 'S'},
           Case{24, U'\u2191', "\xE2\x86\x91", '^'},
           Case{25, U'\u2193', "\xE2\x86\x93", 'v'},
           Case{26, U'\u2192', "\xE2\x86\x92", '>'},
           Case{27, U'\u2190', "\xE2\x86\x90", '<'},
           Case{32, U' ', " ", ' '},
           Case{'A', U'A', "A", 'A'},
           Case{'~', U'~', "~", '~'},
           Case{127, U'\u2302', "\xE2\x8C\x82", '?'},
           Case{128, U'\u00C7', "\xC3\x87", 'C'},
           Case{130, U'\u00E9', "\xC3\xA9", 'e'},
           Case{154, U'\u00DC', "\xC3\x9C", 'U'},
           Case{176, U'\u2591', "\xE2\x96\x91", '#'},
           Case{179, U'\u2502', "\xE2\x94\x82", '|'},
           Case{196, U'\u2500', "\xE2\x94\x80", '-'},
           Case{197, U'\u253C', "\xE2\x94\xBC", '+'},
           Case{201, U'\u2554', "\xE2\x95\x94", '+'},
           Case{205, U'\u2550', "\xE2\x95\x90", '-'},
           Case{219, U'\u2588', "\xE2\x96\x88", '#'},
           Case{224, U'\u03B1', "\xCE\xB1", 'a'},
           Case{227, U'\u03C0', "\xCF\x80", 'p'},
           Case{248, U'\u00B0', "\xC2\xB0", 'o'},
           Case{254, U'\u25A0', "\xE2\x96\xA0", '#'},
           Case{255, U'\u00A0', "\xC2\xA0", ' '},
       }) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int{c.code};
    EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8) << int{c.code};
    EXPECT_EQ(Cp437ToAscii(c.code), c.ascii) << int{c.code};
  }
}

// A slip in the table most often shows up as two codes with one glyph.
TEST(Cp437, EveryCodeHasItsOwnGlyphExceptZero) {
  std::set<char32_t> seen;
  // Code 0 is left out because it gives a space, as code 32 does. Code 255 gives U+00A0 and so
  // stays distinct.
  for (int code = 1; code < 256; ++code) {
    const char32_t unicode = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(unicode).second) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(unicode, static_cast<char32_t>(code));
    }
  }
}

TEST(Cp437, Utf8DecodesBackToTheCodePoint) {
  for (int code = 0; code < 256; ++code) {
    const std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(code));
    ASSERT_FALSE(utf8.empty());
    // Taken as unsigned because char may be signed, and a negative lead byte would pass for ASCII.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    // Must hold before the loop below, which reads up to this length.
    ASSERT_EQ(utf8.size(), length) << code;
    char32_t decoded = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[i]);
      EXPECT_EQ(next & 0xC0, 0x80) << code;
      // Each following byte adds six bits: E2 98 BA starts as 2, becomes 0x98, then 0x263A.
      decoded = (decoded << 6) | (next & 0x3F);
    }
    EXPECT_EQ(decoded, Cp437ToUnicode(static_cast<uint8_t>(code))) << code;
  }
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    const char ascii = Cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(ascii >= ' ' && ascii <= '~') << code;
  }
}

}  // namespace
}  // namespace torven::display
