// Code page 437: how each of the console's 256 character codes is shown.
#pragma once

#include <cstdint>
#include <string>

namespace torven::display {

/// The Unicode code point of the glyph for `code` (0 shows as a blank, 20 as U+00B6, 24 as U+2191).
char32_t Cp437ToUnicode(uint8_t code);

/// The glyph for `code` as UTF-8.
std::string Cp437ToUtf8(uint8_t code);

/// A plain ASCII stand-in for `code`, for terminals that cannot show Unicode.
char Cp437ToAscii(uint8_t code);

}  // namespace torven::display
