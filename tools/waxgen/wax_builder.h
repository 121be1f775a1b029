// Builds WAX files in code: the demo, the tests' fixtures, the benchmark's and the fuzzers' inputs.
// A file is described by its frames (pictures), sequences and actions and laid out compactly:
// header, action records, sequence records, FME headers, cells.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace torven::waxgen {

/// A sprite picture: width x height palette indices, rows top to bottom, each left to right.
/// Colour 0 is transparent: a coded cell skips it.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class CellCoding { kPlain, kCoded };

struct WaxFrame {
  Picture picture;
  CellCoding coding = CellCoding::kPlain;
  int32_t fmeId1 = 0;
  int32_t fmeId2 = 0;
  /// When >= 0, the frame shares the cell of that earlier frame (index into frames) instead of
  /// having its own.
  int shareCellOf = -1;
};

/// A frame of its own cell.
inline WaxFrame Frame(Picture picture, CellCoding coding, int32_t fmeId1 = 0) {
  return WaxFrame{std::move(picture), coding, fmeId1};
}

struct WaxDescription {
  std::vector<WaxFrame> frames;
  /// Each sequence: its 32 frame slots as indices into `frames`, -1 for an empty slot (offset 0).
  /// Fewer than 32 entries leave the rest empty.
  std::vector<std::vector<int>> sequences;
  /// Each action: its 32 sequence slots as indices into `sequences`, -1 for offset 0.
  std::vector<std::vector<int>> actions;
  /// The header's frame count; when negative, the number of frame slots in use across the distinct
  /// sequences.
  int32_t frameCount = -1;
};

/// The WAX file's bytes.
std::vector<uint8_t> BuildWax(const WaxDescription& description);

/// The cell bytes (header and data) of `picture` in the given coding.
std::vector<uint8_t> EncodeCell(const Picture& picture, CellCoding coding);

/// A file of one action whose sequences list the given frames in order, 32 to a sequence (one
/// empty sequence for no frames).
WaxDescription SimpleWax(std::vector<WaxFrame> frames);

/// Writes or overwrites a little-endian signed 32-bit value at `offset`, growing the file with
/// zeros when needed (for corrupt fixtures).
void PokeS32(std::vector<uint8_t>& file, size_t offset, int32_t value);

/// A 768-byte palette with distinct 6-bit colours (the demo's RAREDEV.PAL).
std::vector<uint8_t> DemoPalette();

/// The demo's file: a few actions with shared sequences, plain and coded cells, and frames that
/// the conversion rejects (too large, positive FMEID1).
WaxDescription DemoWax();

/// A file of `frameCount` varied frames of sizes up to maxSize x maxSize, from `seed`.
WaxDescription GeneratedWax(int frameCount, int maxSize, uint32_t seed);

}  // namespace torven::waxgen
