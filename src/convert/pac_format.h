// The PAC file's fixed parts and a record's placement: what the writer and every reader share.
#pragma once

#include <cstdint>
#include <string_view>

namespace torven::convert {

inline constexpr std::string_view kPacIdText = "TORVEN  Varnu 95";
inline constexpr int kPacHeadBytes = 19;
inline constexpr int kPaletteBytes = 768;
/// The files of a run are 1.PAC to 200.PAC.
inline constexpr int kMaxPacFiles = 200;
inline constexpr int kFramesPerPac = 32;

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

}  // namespace torven::convert
