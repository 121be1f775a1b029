/*
 * Reads a PAC file in one forward pass over the head, the records and the palette, collecting what
 * is wrong as issues instead of throwing. An issue ends the pass when the next position can no
 * longer be known; otherwise it is noted and reading goes on. The block buffers, pixels and
 * palette in the result are views into the caller's bytes, which must outlive it. FirstProblem and
 * RecordsBeforeFault rely on the issues standing in the order the pass found them.
 */
#include "pacview/pac_reader.h"

#include <algorithm>
#include <cstdio>

#include "base/numbers.h"

namespace torven::pacview {

namespace {

// The first and last row (or column) of the 99 x 99 square placed for a block whose size word is
// `size`.
struct SquareSpan {
  int16_t first;
  int16_t last;
};

// `size` is a block's size word, one less than its pixel count. Up to 98 the span is centred: for
// 10 it runs from centre - 5 to centre + 4. It thus counts `size` rows, one fewer than the block
// has, and for 0 `last` is one below `first`. Halves round to even, so odd sizes lean to the even
// neighbour.
SquareSpan SpanInSquare(int16_t size) {
  if (size > kSquareSide - 1) return {0, kSquareSide - 1};
  const int16_t first = Wrap16(RoundHalfEven(kSquareCentre - size / 2.0));
  return {first, Wrap16(first + size - 1)};
}

// One pass over the bytes, filling the PacContents it was given by reference. A single position,
// `at`, moves from the head through the records to the palette.
class Walk {
 public:
  Walk(std::span<const uint8_t> bytes, PacContents& pac) : bytes_(bytes), pac_(pac) {}

  void Run() {
    // Takes whatever part of the text is there, so even a file shorter than the head shows how it
    // begins.
    pac_.idText.assign(bytes_.begin(), bytes_.begin() + std::min(bytes_.size(), kPacIdText.size()));
    if (bytes_.size() < kPacHeadBytes) {
      Unsound(0, bytes_.size(),
              "the file ends after " + std::to_string(bytes_.size()) + " bytes, inside the " +
                  std::to_string(kPacHeadBytes) + "-byte head");
      return;
    }
    // A wrong text is recorded without ending the walk, because the offsets that follow do not
    // depend on it.
    if (pac_.idText != kPacIdText)
      Unsound(
          0, 0,
          "identification text is " + QuotedText(pac_.idText) + ", not " + QuotedText(kPacIdText));
    pac_.recordCount = LoadS16(&bytes_[17]);
    if (pac_.recordCount < 0 || pac_.recordCount > kMaxRecords) {
      Unsound(0, 17,
              "N is " + std::to_string(pac_.recordCount) + ", outside 0 to " +
                  std::to_string(kMaxRecords));
      return;
    }
    size_t at = kPacHeadBytes;
    // ReadRecord moves `at` to the next record, so the palette is looked for where the last one
    // ended. If a record cannot be passed, the palette is not read at all.
    for (int number = 1; number <= pac_.recordCount; ++number) {
      if (!ReadRecord(number, at)) return;
    }
    ReadPalette(at);
  }

 private:
  // `at` must not lie past the end, or the unsigned difference wraps to a huge number. The head
  // check and the buffer check in ReadRecord keep to that.
  size_t Left(size_t at) const { return bytes_.size() - at; }

  // Record 0 stands for a fault outside the records; RecordsBeforeFault tells the two kinds apart
  // by it.
  void Unsound(int record, size_t offset, std::string what) {
    pac_.issues.push_back({Severity::kUnsound, record, offset, std::move(what)});
  }
  void Note(int record, size_t offset, std::string what) {
    pac_.issues.push_back({Severity::kNote, record, offset, std::move(what)});
  }

  // Reads record `number` at `at` and moves `at` past it; false when the walk cannot go on.
  bool ReadRecord(int number, size_t& at) {
    if (Left(at) < kRecordFieldBytes) {
      Unsound(number, at,
              "the file ends inside the record's fields (" + std::to_string(Left(at)) + " of " +
                  std::to_string(kRecordFieldBytes) + " bytes)");
      return false;
    }
    PacFrameRecord record;
    record.byteOffset = at;
    const uint8_t* fields = &bytes_[at];
    record.slot = LoadS16(fields);
    record.placement = {LoadS16(fields + 2), LoadS16(fields + 4), LoadS16(fields + 6),
                        LoadS16(fields + 8)};
    record.blockLastWord = LoadS32(fields + 10);
    const int32_t w = record.blockLastWord;
    // Refused before the cast below, which would turn a negative W into an enormous unsigned size.
    if (w < 0) {
      Unsound(number, at + 10, "W is " + std::to_string(w) + ", negative");
      return false;
    }
    // W is the index of the buffer's last 16-bit word, so W = 5 means 6 words or 12 bytes. The sum
    // is done in 64 bits because the largest W would overflow 32-bit signed arithmetic.
    const uint64_t bufferBytes = 2 * (static_cast<uint64_t>(w) + 1);
    const size_t bufferAt = at + kRecordFieldBytes;
    if (bufferBytes > Left(bufferAt)) {
      Unsound(number, at + 10,
              "W is " + std::to_string(w) + ": its block buffer of " + std::to_string(bufferBytes) +
                  " bytes runs past the end of the file (" + std::to_string(Left(bufferAt)) +
                  " bytes left)");
      return false;
    }
    record.blockBuffer = bytes_.subspan(bufferAt, static_cast<size_t>(bufferBytes));

    // A wrong slot does not end the walk: the next record's position depends on W alone.
    if (record.slot != number)
      Unsound(number, at,
              "slot is " + std::to_string(record.slot) + ", expected " + std::to_string(number));
    // Must come before push_back, which copies the record: the block and its flags are filled in
    // here.
    CheckBlock(number, record);
    pac_.records.push_back(record);
    at = bufferAt + static_cast<size_t>(bufferBytes);
    return true;
  }

  // Fills in the block step by step: hasSize is set once the size words are usable, hasPixels only
  // when the pixels fit the buffer. A record can therefore have a width and height but no pixels.
  // Nothing found here ends the walk.
  void CheckBlock(int number, PacFrameRecord& record) {
    const size_t at = record.byteOffset;
    const std::span<const uint8_t> buffer = record.blockBuffer;
    if (buffer.size() < 4) {
      Unsound(number, at + kRecordFieldBytes,
              "the block buffer of " + std::to_string(buffer.size()) +
                  " bytes cannot hold the block's two size words");
      return;
    }
    PacBlock& block = record.block;
    block.sizeX = LoadS16(&buffer[0]);
    block.sizeY = LoadS16(&buffer[2]);
    if (block.sizeX < 0 || block.sizeY < 0) {
      Unsound(number, at + kRecordFieldBytes,
              "the block's size words are " + std::to_string(block.sizeX) + " and " +
                  std::to_string(block.sizeY) + ", negative");
      return;
    }
    record.hasSize = true;
    // The size words hold the last column and row index, so 0 means one pixel.
    block.width = block.sizeX + 1;
    block.height = block.sizeY + 1;

    const PacPlacement expected = ExpectedPlacement(block.sizeX, block.sizeY);
    if (record.placement != expected)
      Unsound(number, at + 2,
              "placement " + PlacementText(record.placement) + " does not fit the block of " +
                  std::to_string(block.width) + " x " + std::to_string(block.height) +
                  " (expected " + PlacementText(expected) + ")");

    const uint64_t pixelBytes = static_cast<uint64_t>(block.width) * block.height;
    if (4 + pixelBytes > buffer.size()) {
      Unsound(number, at + kRecordFieldBytes,
              "the block of " + std::to_string(block.width) + " x " + std::to_string(block.height) +
                  " needs " + std::to_string(4 + pixelBytes) + " bytes, more than its buffer of " +
                  std::to_string(buffer.size()));
      return;
    }
    // An unexpected W is only a note, because the pixels have already been shown to fit the
    // buffer. FirstProblem passes over it.
    const int32_t expectedW = ExpectedBlockLastWord(block.sizeX, block.sizeY);
    if (record.blockLastWord != expectedW)
      Note(number, at + 10,
           "W is " + std::to_string(record.blockLastWord) + ", the writer gives " +
               std::to_string(expectedW));
    block.pixels = buffer.subspan(4, static_cast<size_t>(pixelBytes));
    record.hasPixels = true;
  }

  void ReadPalette(size_t at) {
    // Set before the length check, so the offset is known even when the palette is cut short and
    // stays empty.
    pac_.paletteOffset = at;
    if (Left(at) < kPaletteBytes) {
      Unsound(0, at,
              "the palette is cut short: " + std::to_string(Left(at)) + " of " +
                  std::to_string(kPaletteBytes) + " bytes");
      return;
    }
    pac_.palette = bytes_.subspan(at, kPaletteBytes);
    // Extra bytes count as a fault, yet the palette already taken is kept.
    const size_t after = Left(at) - kPaletteBytes;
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

const PacIssue* FirstProblem(const PacContents& pac) {
  for (const PacIssue& issue : pac.issues)
    if (issue.severity == Severity::kUnsound) return &issue;
  return nullptr;
}

size_t RecordsBeforeFault(const PacContents& pac) {
  const PacIssue* problem = FirstProblem(pac);
  if (problem == nullptr) return pac.records.size();
  // A first fault in record 3 gives 2, even if the walk went on and stored record 3 and later
  // ones.
  if (problem->recordNumber > 0) return static_cast<size_t>(problem->recordNumber - 1);
  // A fault in the head leaves no record to trust; one in or after the palette leaves them all.
  return problem->byteOffset < kPacHeadBytes ? 0 : pac.records.size();
}

// Rows come from the Y size and columns from the X size; the result lists top, bottom, left,
// right.
PacPlacement ExpectedPlacement(int16_t sizeX, int16_t sizeY) {
  const SquareSpan rows = SpanInSquare(sizeY);
  const SquareSpan columns = SpanInSquare(sizeX);
  return {rows.first, rows.last, columns.first, columns.last};
}

// The quote and the backslash are escaped along with unprintable bytes, so the quoted text can be
// read back without doubt. A line feed comes out as \x0A.
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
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

// Used both in the issue texts and as the text stored in a frame picture, so a change of wording
// shows in both.
std::string PlacementText(const PacPlacement& p) {
  return "topRow=" + std::to_string(p.topRow) + " bottomRow=" + std::to_string(p.bottomRow) +
         " leftCol=" + std::to_string(p.leftCol) + " rightCol=" + std::to_string(p.rightCol);
}

// The W expected for a block: a 10 x 10 one has product 100 and gives 53, a buffer of 108 bytes
// for the 104 it needs. A 3 x 3 one gives 7.5, which rounds to the even 8. A 200 x 200 one wraps
// to -25536 and gives -12765.
int32_t ExpectedBlockLastWord(int16_t sizeX, int16_t sizeY) {
  // The writer multiplies in 16 bits, so large blocks wrap.
  const int16_t product = Wrap16((sizeX + 1) * (sizeY + 1));
  return static_cast<int32_t>(RoundHalfEven(product / 2.0 + 3));
}

}  // namespace torven::pacview
