// Everything waxview takes from torven's reading and decoding side, in one place: the WAX file read
// into its frame count and header table, and one frame decoded into a picture of its own size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "wax/frame_headers.h"

namespace torven::waxview {

struct WaxFrames {
  int32_t frameCount = 0;
  wax::FMEHEADER headers;  // a row for each frame number 1 to frameCount
};

/// Reads `waxFileName` as torven does: the image of its start, the walk, then the header table.
/// Throws Fault kCannotRead when the file cannot be opened or read, kUnusableWax (naming the file
/// and what is wrong) when its structure breaks a limit of the walk.
WaxFrames ReadWax(const std::string& waxFileName);

/// A frame's pixels: width x height palette indices, rows top to bottom, each left to right.
struct WholeFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

/// Decodes frame `frameIndex` (1-based) from `waxFile` into a picture of SIZEX x SIZEY (a
/// negative size gives no pixels); pixels a coded column places above the top are dropped and
/// skipped pixels are 0. Throws Fault kRunTime "Illegal function call" while decoding frame N for
/// a negative byte count or a read outside the data, "Out of string space" for data over 32767
/// bytes.
WholeFrame DecodeWholeFrame(const wax::FMEHEADER& headers, int32_t frameIndex,
                            files::InputFile& waxFile);

}  // namespace torven::waxview
