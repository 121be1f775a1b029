// The keys as Display::ReadKey gives them: a plain key as its character code, an extended key as
// code 0 and then its PC scan code. The one list of codes the terminal, the browser and tests
// share.
#pragma once

#include <string>

namespace torven::display {

/// The character code of ESC.
inline constexpr char kEscCode = '\x1b';

/// PC scan codes of the extended keys a terminal can send.
namespace scan {
inline constexpr char kF1 = 59;
inline constexpr char kF2 = 60;
inline constexpr char kF3 = 61;
inline constexpr char kF4 = 62;
inline constexpr char kF5 = 63;
inline constexpr char kF6 = 64;
inline constexpr char kF7 = 65;
inline constexpr char kF8 = 66;
inline constexpr char kF9 = 67;
inline constexpr char kF10 = 68;
inline constexpr char kHome = 71;
inline constexpr char kUp = 72;
inline constexpr char kPageUp = 73;
inline constexpr char kLeft = 75;
inline constexpr char kRight = 77;
inline constexpr char kEnd = 79;
inline constexpr char kDown = 80;
inline constexpr char kPageDown = 81;
inline constexpr char kInsert = 82;
inline constexpr char kDelete = 83;
inline constexpr char kF11 = static_cast<char>(133);
inline constexpr char kF12 = static_cast<char>(134);
}  // namespace scan

/// The text ReadKey gives for the extended key with `scanCode`.
inline std::string ExtendedKey(char scanCode) {
  return std::string{'\0', scanCode};
}

}  // namespace torven::display
