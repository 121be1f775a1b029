// The PAC file format for DRAVIK: identification text, frame count, frame records (placement in
// the 99 x 99 square and the pixel block), palette. Built in memory, written whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pac_format.h"

namespace torven::convert {

/// W, the block buffer's last word index: ((SIZEX + 1) * (SIZEY + 1)) / 2 + 3, rounded half to
/// even, the product taken in 16 bits.
int32_t BlockLastWord(int16_t sizeX, int16_t sizeY);

/// The placement of a SIZEX x SIZEY frame in the square.
PacPlacement PlaceInSquare(int16_t sizeX, int16_t sizeY);

/// "1.PAC" to "200.PAC" (kMaxPacFiles).
std::string PacFileName(int number);

/// Starts a PAC file with N = `recordCount`: the identification text, byte 16 as 0, N.
void StartPacFile(std::vector<uint8_t>& out, int16_t recordCount);

/// Appends a PacFrameRecord's fields before its block: slot, the placement and W (signed 32-bit).
void AppendPacRecordHead(std::vector<uint8_t>& out, int16_t slot, const PacPlacement& placement,
                         int32_t blockLastWord);

/// Appends one PacFrameRecord: slot, the placement, W (signed 32-bit) and the block buffer's
/// words 0 to W (`blockBuffer` holds 2 * (W + 1) bytes).
void AppendPacRecord(std::vector<uint8_t>& out, int16_t slot, const PacPlacement& placement,
                     int32_t blockLastWord, std::span<const uint8_t> blockBuffer);

/// Ends the file with the 768 palette bytes.
void EndPacFile(std::vector<uint8_t>& out, std::span<const uint8_t> palette);

}  // namespace torven::convert
