// Reads a PAC file from a byte span into its parts and checks what the file says against itself
// and against the rules the writer follows: the structure, the slots, the placement and W of every
// record. Used by pacview, the fuzz targets and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pac/pac_format.h"

namespace torven::pac {

enum class Severity {
  kNote,     // differs from what the writer does, harmless to a reader
  kUnsound,  // the file contradicts itself or its format
};

/// One finding: what, and where.
struct PacIssue {
  Severity severity = Severity::kUnsound;
  int recordNumber = 0;   // 1 to N; 0 for the head, the palette and what follows it
  size_t byteOffset = 0;  // from the start of the file
  std::string what;
};

/// A record's BlockImage as its buffer holds it.
struct PacBlock {
  int16_t sizeX = 0;  // width - 1, as stored
  int16_t sizeY = 0;  // height - 1, as stored
  int width = 0;
  int height = 0;
  std::span<const uint8_t> pixels;  // width * height colour bytes, rows top to bottom
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct PacFrameRecord {
  size_t byteOffset = 0;
  int16_t slot = 0;
  PacPlacement placement;
  int32_t blockLastWord = 0;             // W
  std::span<const uint8_t> blockBuffer;  // 2 * (W + 1) bytes
  bool hasSize = false;                  // the buffer holds the block's two size words
  bool hasPixels = false;                // ... and all of its colour bytes
  PacBlock block;
};

struct PacContents {
  std::string idText;  // the first 16 bytes, fewer when the file is shorter
  int16_t recordCount = 0;
  std::vector<PacFrameRecord> records;  // the records read; fewer than N when the walk broke off
  size_t fileBytes = 0;
  size_t paletteOffset = 0;
  std::span<const uint8_t> palette;  // 768 bytes; empty when the walk never reached it whole
  std::vector<PacIssue> issues;      // every finding, in the order of the file
};

/// Reads `bytes` as a PAC file. Never reads outside the span; stops at the first problem that
/// leaves the rest of the file without a known place (truncation, N or W out of range).
PacContents ReadPac(std::span<const uint8_t> bytes);

/// The first unsound finding, or nullptr when the file is sound.
const PacIssue* FirstProblem(const PacContents& pac);

/// The number of leading records before the first unsound finding (all of them when the only
/// problem lies after the records).
size_t RecordsBeforeFault(const PacContents& pac);

/// `text` in double quotes, bytes outside printable ASCII (and '"', '\\') as \xNN.
std::string QuotedText(std::string_view text);

/// "topRow=47 bottomRow=50 leftCol=47 rightCol=50".
std::string PlacementText(const PacPlacement& placement);

}  // namespace torven::pac
