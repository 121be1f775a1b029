// Fuzz target: the PAC reader on any bytes. It must never read outside the file, and what it
// hands back must agree with itself: every record and every span lies inside the file, the block
// sizes match the pixels, and the counts of its summary functions stay within what it read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "pac/pac_reader.h"
#include "pac/pac_rules.h"

namespace {

// Aborting makes libFuzzer keep the input as a crash, and unlike assert the check stays in builds
// that define NDEBUG.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// An empty span passes before its pointer is looked at, because it may be null or point anywhere.
// Otherwise both ends are compared, and a part may end exactly where the file ends.
bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> file) {
  if (part.empty()) return true;
  return part.data() >= file.data() && part.data() + part.size() <= file.data() + file.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torven::pac;
  using layout::kHeadBytes;
  using layout::kPaletteBytes;
  using layout::kRecordHeadBytes;
  // This is a view of the fuzzer's own buffer, not a copy, so the spans in `pac` can be compared
  // by address with `data` below.
  std::span<const uint8_t> file(data, size);
  PacContents pac = ReadPac(file);

  Require(pac.idText.size() <= kPacIdText.size(), "the identification text is too long");
  Require(pac.records.size() <= static_cast<size_t>(kFramesPerPac), "more than 32 records read");
  Require(pac.palette.empty() || pac.palette.size() == kPaletteBytes, "a palette of odd size");
  Require(Inside(pac.palette, file), "the palette lies outside the file");
  unsigned checksum = 0;
  // These checks hold for each record read, even one at or after a fault; the stricter loop
  // further down covers only the accepted ones.
  for (const PacFrameRecord& record : pac.records) {
    Require(record.byteOffset + kRecordHeadBytes <= size, "a record starts past the end");
    Require(Inside(record.blockBuffer, file), "a block buffer lies outside the file");
    Require(!record.hasPixels || record.hasSize, "pixels without the block's size");
    if (!record.hasPixels) continue;
    const PacBlock& block = record.block;
    // The stored words are one less than the block's sides: sizeX 3 and sizeY 2 mean a block of 4
    // x 3, so 12 pixels.
    Require(block.width == block.sizeX + 1 && block.height == block.sizeY + 1,
            "the block's size and its stored words disagree");
    Require(block.pixels.size() == static_cast<size_t>(block.width) * block.height,
            "the block's pixels do not fill width x height");
    Require(Inside(block.pixels, file), "the block's pixels lie outside the file");
    for (int y = 0; y < block.height; ++y) {
      for (int x = 0; x < block.width; ++x) checksum += block.At(x, y);
    }
    // An unexpected last word does not make the record unsound, but it must leave a note at that
    // field's own byte offset; a note elsewhere does not count.
    if (record.blockLastWord != BlockLastWord(block.sizeX, block.sizeY)) {
      bool noted = false;
      for (const PacIssue& issue : pac.issues)
        noted |= issue.severity == Severity::kNote &&
                 issue.byteOffset == record.byteOffset + layout::kBlockLastWord.at;
      Require(noted, "a W the writer would not give goes unremarked");
    }
  }
  // The records before the first fault are the ones the reader accepts: each follows the one
  // before it inside the file, carries its own slot, and sits in the 99 x 99 square as its block.
  size_t next = kHeadBytes;
  // `next` is where record i must start. It moves on by the fixed fields plus the buffer, so a gap
  // or an overlap between records shows as a wrong offset.
  for (size_t i = 0; i < RecordsBeforeFault(pac); ++i) {
    const PacFrameRecord& record = pac.records[i];
    Require(record.byteOffset == next, "an accepted record does not follow the one before it");
    Require(record.blockBuffer.data() == data + next + kRecordHeadBytes,
            "an accepted record's buffer does not follow its fields");
    next += kRecordHeadBytes + record.blockBuffer.size();
    // Equality is allowed, since the records can be accepted in a file that stops before its
    // palette.
    Require(next <= size, "an accepted record runs past the end of the file");
    Require(record.slot == static_cast<int>(i + 1), "an accepted record has another slot");
    Require(record.hasPixels, "an accepted record without its pixels");
    const PacPlacement& p = record.placement;
    Require(p == PlaceInSquare(record.block.sizeX, record.block.sizeY),
            "an accepted record is placed otherwise than its block");
    Require(
        p.topRow >= 0 && p.leftCol >= 0 && p.bottomRow < kSquareSide && p.rightCol < kSquareSide,
        "an accepted record lies outside the 99 x 99 square");
    // The corners are inclusive, hence the + 1: sizeY 3 needs bottomRow two below topRow, and
    // sizeY 0 needs bottomRow one above it. Sizes over 99 count as 99.
    Require(p.bottomRow - p.topRow + 1 == std::min<int>(record.block.sizeY, kSquareSide) &&
                p.rightCol - p.leftCol + 1 == std::min<int>(record.block.sizeX, kSquareSide),
            "an accepted record's placement is not the size of its picture");
  }
  for (const PacIssue& issue : pac.issues) {
    Require(!issue.what.empty(), "an issue without a description");
    Require(issue.recordNumber >= 0 && issue.recordNumber <= kFramesPerPac,
            "an issue names a record outside 0 to 32");
  }
  // A file whose issues are all notes has to give null here, so that it still counts as sound.
  const PacIssue* problem = FirstProblem(pac);
  Require(problem == nullptr || problem->severity == Severity::kUnsound,
          "the first problem is only a note");
  Require(RecordsBeforeFault(pac) <= pac.records.size(), "more records before the fault than read");
  if (problem == nullptr) {
    Require(pac.records.size() == static_cast<size_t>(pac.recordCount),
            "a sound file with fewer records than N");
    Require(pac.palette.size() == kPaletteBytes, "a sound file without its palette");
    // `next` now stands after the last accepted record, so this also fails if RecordsBeforeFault
    // stopped short in a sound file.
    Require(pac.palette.data() == data + next,
            "a sound file's palette does not follow its records");
  }
  // The result is 0 whatever the sum, which libFuzzer takes as an input that ran normally.
  return static_cast<int>(checksum & 0);
}
