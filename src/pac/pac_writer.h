// Writing a PAC file in memory, in the order of the format: the head with N, the records in slot
// order, the palette. The conversion writes its files with it; tests write files of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pac/pac_format.h"

namespace torven::pac {

/// Starts a PAC file with N = `recordCount`: the identification text, byte 16 as 0, N.
void StartPacFile(std::vector<uint8_t>& out, int16_t recordCount);

/// Appends a record's head: slot, the placement and W (signed 32-bit).
void AppendPacRecordHead(std::vector<uint8_t>& out, const PacRecordHead& head);

/// Appends one PacFrameRecord: `head`, then the block buffer's 2 * (W + 1) bytes (none for a
/// negative W), which hold the BlockImage of a (SIZEX + 1) x (SIZEY + 1) block (its two size
/// words, then `pixels`) as far as they reach, and zeros after it.
void AppendPacRecord(std::vector<uint8_t>& out, const PacRecordHead& head, int16_t sizeX,
                     int16_t sizeY, std::span<const uint8_t> pixels);

/// Appends the record of a (SIZEX + 1) x (SIZEY + 1) block in `slot`, its W and placement by the
/// rules and its pixels 0, and returns where in `out` the block's first pixel lies (rows top to
/// bottom, SIZEX + 1 a row), for the caller to fill. Throws Fault "Illegal function call" while
/// "copying a pixel block" when the buffer of that W cannot hold the block (a negative size, or a
/// pixel count that wraps at 16 bits); `out` then ends with the record's head.
size_t AppendBlankPacRecord(std::vector<uint8_t>& out, int16_t slot, int16_t sizeX, int16_t sizeY);

/// Ends the file with the 768 palette bytes (those `palette` lacks as 0, those past them left out).
void EndPacFile(std::vector<uint8_t>& out, std::span<const uint8_t> palette);

}  // namespace torven::pac
