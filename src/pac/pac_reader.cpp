/*
 * Walks a PAC byte span once, front to back: head, then N records, then palette. One offset is
 * carried from part to part, because a record's length is known only from its own W. Findings are
 * collected in the result instead of thrown; the walk ends early only where the next part can no
 * longer be located. Block buffers, pixels and palette are views into the caller's bytes, so those
 * bytes must outlive the result. The query functions at the end interpret the collected findings,
 * and the text helpers word them.
 */
#include "pac/pac_reader.h"

#include <algorithm>
#include <cstdio>

#include "pac/pac_rules.h"

namespace torven::pac {

namespace {

using layout::kHeadBytes;
using layout::kPaletteBytes;
using layout::kRecordHeadBytes;

class Walk {
 public:
  Walk(std::span<const uint8_t> bytes, PacContents& pac) : bytes_(bytes), pac_(pac) {}

  void Run() {
    // Copied before the length check, so even a file shorter than the head reports the text it
    // has.
    pac_.idText.assign(bytes_.begin(), bytes_.begin() + std::min(bytes_.size(), kPacIdText.size()));
    if (bytes_.size() < kHeadBytes) {
      Unsound(0, bytes_.size(),
              "the file ends after " + std::to_string(bytes_.size()) + " bytes, inside the " +
                  std::to_string(kHeadBytes) + "-byte head");
      return;
    }
    // A wrong text moves nothing, so the walk goes on; the finding at offset 0 still makes
    // RecordsBeforeFault return 0.
    if (pac_.idText != kPacIdText)
      Unsound(
          0, 0,
          "identification text is " + QuotedText(pac_.idText) + ", not " + QuotedText(kPacIdText));
    pac_.recordCount = static_cast<int16_t>(GetField(bytes_.data(), layout::kRecordCount));
    if (pac_.recordCount < 0 || pac_.recordCount > kFramesPerPac) {
      Unsound(0, layout::kRecordCount.at,
              "N is " + std::to_string(pac_.recordCount) + ", outside 0 to " +
                  std::to_string(kFramesPerPac));
      return;
    }
    size_t at = kHeadBytes;
    // Numbers count from 1 because they double as the expected slot; 0 in a finding means it
    // belongs to no record.
    for (int number = 1; number <= pac_.recordCount; ++number) {
      if (!ReadRecord(number, at)) return;
    }
    ReadPalette(at);
  }

 private:
  // Unsigned subtraction: `at` must not lie past the end, or the result wraps to a huge count.
  // Each caller checks that a part fits before stepping over it.
  size_t Left(size_t at) const { return bytes_.size() - at; }

  void Unsound(int record, size_t offset, std::string what) {
    pac_.issues.push_back({Severity::kUnsound, record, offset, std::move(what)});
  }
  void Note(int record, size_t offset, std::string what) {
    pac_.issues.push_back({Severity::kNote, record, offset, std::move(what)});
  }

  // Reads record `number` at `at` and moves `at` past it; false when the walk cannot go on.
  bool ReadRecord(int number, size_t& at) {
    if (Left(at) < kRecordHeadBytes) {
      Unsound(number, at,
              "the file ends inside the record's fields (" + std::to_string(Left(at)) + " of " +
                  std::to_string(kRecordHeadBytes) + " bytes)");
      return false;
    }
    PacFrameRecord record;
    record.byteOffset = at;
    const PacRecordHead head = LoadRecordHead(&bytes_[at]);
    record.slot = head.slot;
    record.placement = head.placement;
    record.blockLastWord = head.blockLastWord;
    const int32_t w = record.blockLastWord;
    const size_t wAt = at + layout::kBlockLastWord.at;
    // Must precede BlockBufferBytes, which converts W to an unsigned size and takes only 0 or
    // more.
    if (w < 0) {
      Unsound(number, wAt, "W is " + std::to_string(w) + ", negative");
      return false;
    }
    const uint64_t bufferBytes = BlockBufferBytes(w);
    const size_t bufferAt = at + kRecordHeadBytes;
    // W alone fixes the record's length: W = 11 means 2 * 12 = 24 bytes. If they are not all
    // there, no later record can be found, so the walk stops and this record is not kept.
    if (bufferBytes > Left(bufferAt)) {
      Unsound(number, wAt,
              "W is " + std::to_string(w) + ": its block buffer of " + std::to_string(bufferBytes) +
                  " bytes runs past the end of the file (" + std::to_string(Left(bufferAt)) +
                  " bytes left)");
      return false;
    }
    record.blockBuffer = bytes_.subspan(bufferAt, static_cast<size_t>(bufferBytes));

    // A wrong slot leaves the record's extent intact, so it is reported and the record is still
    // kept.
    if (record.slot != number)
      Unsound(number, at,
              "slot is " + std::to_string(record.slot) + ", expected " + std::to_string(number));
    // Fills in the block through the reference, so it has to run before the record is copied into
    // the list. Its failures do not stop the walk; hasSize and hasPixels tell how much of a kept
    // record can be used.
    CheckBlock(number, record);
    pac_.records.push_back(record);
    at = bufferAt + static_cast<size_t>(bufferBytes);
    return true;
  }

  // Works from the weakest requirement to the strongest: the size words fit, they are not
  // negative, the pixels fit. Each early return leaves the later flags false.
  void CheckBlock(int number, PacFrameRecord& record) {
    const size_t at = record.byteOffset;
    const size_t bufferAt = at + kRecordHeadBytes;
    const std::span<const uint8_t> buffer = record.blockBuffer;
    // W = 0, for instance, gives a buffer of only 2 bytes.
    if (buffer.size() < layout::kBlockPixelsAt) {
      Unsound(number, bufferAt,
              "the block buffer of " + std::to_string(buffer.size()) +
                  " bytes cannot hold the block's two size words");
      return;
    }
    PacBlock& block = record.block;
    block.sizeX = static_cast<int16_t>(GetField(buffer.data(), layout::kBlockSizeX));
    block.sizeY = static_cast<int16_t>(GetField(buffer.data(), layout::kBlockSizeY));
    if (block.sizeX < 0 || block.sizeY < 0) {
      Unsound(number, bufferAt,
              "the block's size words are " + std::to_string(block.sizeX) + " and " +
                  std::to_string(block.sizeY) + ", negative");
      return;
    }
    record.hasSize = true;
    // Widened to int first, so a stored 32767 becomes 32768 instead of overflowing 16 bits.
    block.width = block.sizeX + 1;
    block.height = block.sizeY + 1;

    const PacPlacement expected = PlaceInSquare(block.sizeX, block.sizeY);
    if (record.placement != expected)
      Unsound(number, at + layout::kTopRow.at,
              "placement " + PlacementText(record.placement) + " does not fit the block of " +
                  std::to_string(block.width) + " x " + std::to_string(block.height) +
                  " (expected " + PlacementText(expected) + ")");

    const uint64_t pixelBytes = static_cast<uint64_t>(block.width) * block.height;
    if (layout::kBlockPixelsAt + pixelBytes > buffer.size()) {
      Unsound(number, bufferAt,
              "the block of " + std::to_string(block.width) + " x " + std::to_string(block.height) +
                  " needs " + std::to_string(layout::kBlockPixelsAt + pixelBytes) +
                  " bytes, more than its buffer of " + std::to_string(buffer.size()));
      return;
    }
    // Reached only when the pixels fit, so a differing W is a note. A 4 x 4 block has 16 pixels
    // and an expected W of 16 / 2 + 3 = 11; a W of 20 gives a 42-byte buffer and the pixels still
    // read correctly.
    const int32_t expectedW = BlockLastWord(block.sizeX, block.sizeY);
    if (record.blockLastWord != expectedW)
      Note(number, at + layout::kBlockLastWord.at,
           "W is " + std::to_string(record.blockLastWord) + ", the writer gives " +
               std::to_string(expectedW));
    block.pixels = buffer.subspan(layout::kBlockPixelsAt, static_cast<size_t>(pixelBytes));
    record.hasPixels = true;
  }

  void ReadPalette(size_t at) {
    pac_.paletteOffset = at;
    if (Left(at) < kPaletteBytes) {
      Unsound(0, at,
              "the palette is cut short: " + std::to_string(Left(at)) + " of " +
                  std::to_string(kPaletteBytes) + " bytes");
      return;
    }
    pac_.palette = bytes_.subspan(at, kPaletteBytes);
    const size_t after = Left(at) - kPaletteBytes;
    // Surplus bytes are unsound, yet the palette stays set.
    if (after > 0)
      Unsound(0, at + kPaletteBytes, std::to_string(after) + " bytes follow the palette");
  }

  std::span<const uint8_t> bytes_;
  PacContents& pac_;
};

}  // namespace

PacContents ReadPac(std::span<const uint8_t> bytes) {
  PacContents pac;
  pac.fileBytes = bytes.size();
  Walk(bytes, pac).Run();
  return pac;
}

// The pointer refers into `pac.issues`, so it lasts only while `pac` lives and that list is
// unchanged. Notes are skipped.
const PacIssue* FirstProblem(const PacContents& pac) {
  for (const PacIssue& issue : pac.issues)
    if (issue.severity == Severity::kUnsound) return &issue;
  return nullptr;
}

size_t RecordsBeforeFault(const PacContents& pac) {
  const PacIssue* problem = FirstProblem(pac);
  if (problem == nullptr) return pac.records.size();
  // A fault in record 3 gives 2, even if record 3 itself was kept.
  if (problem->recordNumber > 0) return static_cast<size_t>(problem->recordNumber - 1);
  // A fault in the head leaves no record to trust; one in or after the palette leaves them all.
  return problem->byteOffset < kHeadBytes ? 0 : pac.records.size();
}

std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 would reach the format as a negative int and print
    // as FFFFFFE9.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string PlacementText(const PacPlacement& p) {
  return "topRow=" + std::to_string(p.topRow) + " bottomRow=" + std::to_string(p.bottomRow) +
         " leftCol=" + std::to_string(p.leftCol) + " rightCol=" + std::to_string(p.rightCol);
}

}  // namespace torven::pac
