/*
 * Tests the PAC reader and the pacview program against files made in memory. Helpers build a sound
 * file with the PAC writer, spoil a field before writing or patch the bytes afterwards. The
 * program then runs in a scratch directory, and its exit status, text and PNG files are compared
 * with written-out expectations or with what ReadPac finds in the same bytes. Many expected
 * offsets rest on the three frames of BaseRecords, so changing those shifts them. ReadPac's
 * records point into the bytes they were read from, which must stay alive and unmoved while the
 * records are used.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "common/sheet_layout.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "pac/pac_writer.h"
#include "support/pictures.h"
#include "support/png_image.h"
#include "support/run_program.h"

namespace torven::pac {
namespace {

using testing::ExpectFilePalette;
using testing::LoadU32BigEndian;
using testing::PngImage;
using testing::ReadPng;
using testing::RunProgram;
using testing::ScratchDir;

// ---- PAC files built in code ---------------------------------------------------------------

struct Frame {
  // Sizes are last coordinates, one less than width and height: 4 and 4 stand for a picture of 5 x
  // 5 with 25 pixels.
  int16_t sizeX = 0;
  int16_t sizeY = 0;
  std::vector<uint8_t> pixels;  // (sizeX + 1) * (sizeY + 1)
};

Frame Pattern(int16_t sizeX, int16_t sizeY, int seed = 0) {
  return {sizeX, sizeY, testing::PatternPicture(sizeX + 1, sizeY + 1, seed).pixels};
}

// Entry i as (i, 3i, 5i) modulo 64, with the unused high bits set on odd entries.
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    const uint8_t high = (i % 2 == 1) ? 0xC0 : 0;
    // Entry 5 is 5, 15, 25, stored as 0xC5, 0xCF, 0xD9 because its number is odd. Entry 22 wraps
    // in its last part: 5 * 22 = 110 gives 46.
    for (int k : {1, 3, 5}) palette.push_back(static_cast<uint8_t>(((i * k) % 64) | high));
  }
  return palette;
}

// A record as the writer would make it, with fields that a case may spoil.
struct RecordCase {
  // Left implicit so that {Pattern(4, 4, 1)} in a list becomes a case with nothing spoiled; the
  // empty optionals tell BuildPac to work out the usual values.
  RecordCase(Frame f) : frame(std::move(f)) {}
  Frame frame;
  std::optional<int16_t> slot;
  std::optional<PacPlacement> placement;
  std::optional<int32_t> blockLastWord;
};

// The writer's file of `records`, each with the fields the rules give unless its case spoils them.
std::vector<uint8_t> BuildPac(const std::vector<RecordCase>& records,
                              const std::vector<uint8_t>& palette = TestPalette()) {
  std::vector<uint8_t> out;
  // N goes into the head before any record is written, so it comes from the size of the list; the
  // palette closes the file. Slots count from 1, and the other two fields default to what
  // PlaceInSquare and BlockLastWord give for the frame's sizes. A spoiled field replaces just its
  // own default, and the others still fit the frame, which keeps a case to one fault.
  StartPacFile(out, static_cast<int16_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordCase& r = records[i];
    const PacRecordHead head{r.slot.value_or(static_cast<int16_t>(i + 1)),
                             r.placement.value_or(PlaceInSquare(r.frame.sizeX, r.frame.sizeY)),
                             r.blockLastWord.value_or(BlockLastWord(r.frame.sizeX, r.frame.sizeY))};
    AppendPacRecord(out, head, r.frame.sizeX, r.frame.sizeY, r.frame.pixels);
  }
  EndPacFile(out, palette);
  return out;
}

// Three records: 5 x 5 at byte 19, 3 x 5 at 67, 2 x 2 at 103; the palette at 129; 897 bytes.
std::vector<RecordCase> BaseRecords() {
  // A record is 14 bytes of fields (slot 2, placement 8, W 4) and a block buffer of 2 * (W + 1)
  // bytes. For the 5 x 5 frame W is 16, so the buffer has 34 bytes and the record 48, which puts
  // the second record at 19 + 48 = 67. The buffer must hold 4 bytes of size words and the pixels,
  // here 29 bytes; the rest is slack.
  return {{Pattern(4, 4, 1)}, {Pattern(2, 4, 2)}, {Pattern(1, 1, 3)}};
}

// Overwrites two bytes in place, encoded by AppendS16 so that the byte order is the one the
// writer's helpers use. The copy does not grow the vector: at + 2 must not exceed its size.
void PutS16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
  std::vector<uint8_t> field;
  AppendS16(field, value);
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Like PutS16 but for four bytes, so at + 4 must not exceed the size.
void PutS32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  std::vector<uint8_t> field;
  AppendS32(field, value);
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// ---- the reader ------------------------------------------------------------------------------

TEST(PacReader, EveryTruncationIsUnsound) {
  const std::vector<uint8_t> file = BuildPac(BaseRecords());
  // Lengths 0 to 896 include cuts on a border between parts, such as 67, where N still promises
  // two more records, and 129, where just the palette is gone. A problem may be placed at the cut
  // but not beyond it, and a partial palette must not be handed out.
  for (size_t length = 0; length < file.size(); ++length) {
    const std::vector<uint8_t> cut(file.begin(),
                                   file.begin() + static_cast<std::ptrdiff_t>(length));
    const PacContents pac = ReadPac(cut);
    const PacIssue* problem = FirstProblem(pac);
    ASSERT_NE(problem, nullptr) << "length " << length;
    EXPECT_LE(problem->byteOffset, length) << problem->what;
    EXPECT_TRUE(pac.palette.empty()) << "length " << length;
  }
}

TEST(PacReader, DamagedFilesStayInsideTheirBytes) {
  const std::vector<uint8_t> file = BuildPac(BaseRecords());
  // The fixed seed makes a failing round repeatable: mt19937 yields the same numbers for the same
  // seed on any platform.
  std::mt19937 random(95);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = file;
    const int changes = 1 + static_cast<int>(random() % 4);
    // The index is at most 130, which covers the head, the three records and the first two palette
    // bytes. Two changes may hit the same byte.
    for (int i = 0; i < changes; ++i)
      damaged[random() % 131] = static_cast<uint8_t>(random());  // head and records
    // About half the rounds keep the full length; the others cut it to between 0 and size - 1
    // bytes. The cut comes before ReadPac and before `end` is taken, because the checks below
    // measure the records' pointers against the bounds of the shortened data.
    damaged.resize(random() % 2 ? damaged.size() : random() % damaged.size());
    const PacContents pac = ReadPac(damaged);
    const uint8_t* begin = damaged.data();
    const uint8_t* end = begin + damaged.size();
    for (const PacFrameRecord& r : pac.records) {
      ASSERT_GE(r.blockBuffer.data(), begin);
      ASSERT_LE(r.blockBuffer.data() + r.blockBuffer.size(), end);
      // The first 4 bytes of a block buffer are the size words, so pixels start behind them. A
      // record without pixels has no such range to check.
      if (r.hasPixels) {
        ASSERT_GE(r.block.pixels.data(), r.blockBuffer.data() + 4);
        ASSERT_LE(r.block.pixels.data() + r.block.pixels.size(),
                  r.blockBuffer.data() + r.blockBuffer.size());
      }
    }
  }
}

// ---- checking files with the program ---------------------------------------------------------

struct MalformedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  // 0 for a fault outside the records: in the head, in the palette or behind it.
  int recordNumber;
  size_t byteOffset;
  // For ReadPac this may be any part of the problem's text. In the program's output it must follow
  // the place directly, so it has to be the start of that text.
  const char* message;
};

std::vector<uint8_t> Base() {
  return BuildPac(BaseRecords());
}

// Keeps the first `length` bytes: Cut(18) ends one byte short of the 19-byte head. A length above
// 897 would add zeros instead of cutting.
std::vector<uint8_t> Cut(size_t length) {
  std::vector<uint8_t> file = Base();
  file.resize(length);
  return file;
}

// Changes a case before the file is written, so whatever lies behind a buffer of another size
// moves with it. Patched works on the finished bytes instead, where overwriting a field leaves the
// offsets of all other bytes as they were.
std::vector<uint8_t> WithRecord(size_t index, const std::function<void(RecordCase&)>& change) {
  std::vector<RecordCase> records = BaseRecords();
  change(records[index]);
  return BuildPac(records);
}

std::vector<uint8_t> Patched(const std::function<void(std::vector<uint8_t>&)>& change) {
  std::vector<uint8_t> file = Base();
  change(file);
  return file;
}

TEST(Pacview, ReportsTheFirstProblemOfAMalformedFile) {
  // W of the second record is at 67 + 10 = 77, and W = 10 gives a buffer of 2 * 11 = 22 bytes.
  // With N lowered to 2, the bytes from 103 on are taken as the palette, which then ends at 103 +
  // 768 = 871 and leaves 26 bytes, as many as the third record has. The largest W, 2147483647,
  // gives 4294967296 bytes, one more than 32 bits can hold, so the size has to be worked out in a
  // wider type.
  const std::vector<MalformedCase> cases = {
      {"empty", [] { return std::vector<uint8_t>{}; }, 0, 0, "the file ends after 0 bytes"},
      {"head cut", [] { return Cut(18); }, 0, 18,
       "the file ends after 18 bytes, inside the 19-byte head"},
      {"wrong id", [] { return Patched([](auto& f) { f[8] = 'v'; }); }, 0, 0,
       "identification text is \"TORVEN  varnu 95\", not \"TORVEN  Varnu 95\""},
      {"N negative", [] { return Patched([](auto& f) { PutS16(f, 17, -1); }); }, 0, 17,
       "N is -1, outside 0 to 32"},
      {"N over 32", [] { return Patched([](auto& f) { PutS16(f, 17, 33); }); }, 0, 17,
       "N is 33, outside 0 to 32"},
      {"N short of the records", [] { return Patched([](auto& f) { PutS16(f, 17, 2); }); }, 0, 871,
       "26 bytes follow the palette"},
      {"record fields cut", [] { return Cut(67 + 10); }, 2, 67,
       "the file ends inside the record's fields (10 of 14 bytes)"},
      {"block buffer cut", [] { return Cut(67 + 14 + 5); }, 2, 77,
       "W is 10: its block buffer of 22 bytes runs past the end of the file (5 bytes left)"},
      {"W negative", [] { return Patched([](auto& f) { PutS32(f, 77, -1); }); }, 2, 77,
       "W is -1, negative"},
      {"W huge", [] { return Patched([](auto& f) { PutS32(f, 77, 0x7FFFFFFF); }); }, 2, 77,
       "W is 2147483647: its block buffer of 4294967296 bytes runs past the end of the file"},
      {"block larger than its buffer",
       [] { return WithRecord(0, [](RecordCase& r) { r.blockLastWord = 5; }); }, 1, 33,
       "the block of 5 x 5 needs 29 bytes, more than its buffer of 12"},
      {"buffer without size words",
       [] { return WithRecord(0, [](RecordCase& r) { r.blockLastWord = 0; }); }, 1, 33,
       "the block buffer of 2 bytes cannot hold the block's two size words"},
      {"negative block size", [] { return Patched([](auto& f) { PutS16(f, 33, -2); }); }, 1, 33,
       "the block's size words are -2 and 4, negative"},
      {"slot out of order", [] { return WithRecord(1, [](RecordCase& r) { r.slot = 3; }); }, 2, 67,
       "slot is 3, expected 2"},
      {"placement off the size",
       [] {
         // The order is topRow, bottomRow, leftCol, rightCol, so only leftCol is wrong here. The
         // placement follows the two slot bytes, which gives the reported offset 103 + 2 = 105.
         return WithRecord(2, [](RecordCase& r) { r.placement = PacPlacement{48, 48, 47, 48}; });
       },
       3, 105,
       "placement topRow=48 bottomRow=48 leftCol=47 rightCol=48 does not fit the block of 2 x 2 "
       "(expected topRow=48 bottomRow=48 leftCol=48 rightCol=48)"},
      {"palette cut", [] { return Cut(896); }, 0, 129,
       "the palette is cut short: 767 of 768 bytes"},
      {"bytes after the palette",
       [] { return Patched([](auto& f) {
              // Added behind byte 896, the last of the palette, so that all in front of them stays
              // sound.
              f.insert(f.end(), {1, 2, 3});
            }); }, 0, 897,
       "3 bytes follow the palette"},
  };
  ScratchDir dir;
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = c.build();
    const PacContents pac = ReadPac(file);
    const PacIssue* problem = FirstProblem(pac);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->recordNumber, c.recordNumber);
    EXPECT_EQ(problem->byteOffset, c.byteOffset);
    EXPECT_NE(problem->what.find(c.message), std::string::npos) << problem->what;

    dir.Write("1.PAC", file);
    const auto result = RunProgram("pacview", {"1.PAC"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    std::string where = "byte " + std::to_string(c.byteOffset) + ": ";
    // The record part comes only with a number above 0, as in "record 2, byte 77: ".
    if (c.recordNumber > 0) where = "record " + std::to_string(c.recordNumber) + ", " + where;
    EXPECT_NE(result.standardError.find("pacview: 1.PAC: unsound: " + where + c.message),
              std::string::npos)
        << result.standardError;
  }
}

TEST(Pacview, PrintsATableOfASoundFile) {
  std::vector<RecordCase> records = BaseRecords();
  // W = 20 gives a buffer of 42 bytes in place of 34, so the palette starts 8 bytes later, at 137
  // in place of 129. A W above the writer's earns a note in the table, not a problem: the status
  // stays 0 and standard error stays empty.
  records[0].blockLastWord = 20;  // roomier than the writer's, still sound
  ScratchDir dir;
  dir.Write("1.PAC", BuildPac(records));
  const auto result = RunProgram("pacview", {"1.PAC"}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  const std::string& out = result.standardOutput;
  // The far edges are one less than the last row or column covered: topRow + height - 2. A height
  // of 5 from 47 gives 50, and a height of 2 from 48 gives 48.
  for (const char* line : {
           "1.PAC\n",
           "  identification text \"TORVEN  Varnu 95\"\n",
           "  records (N)         3\n",
           "  slot  width height  topRow bottomRow leftCol rightCol       W  check\n",
           "     1      5      5      47        50      47       50      20  note: W is 20, the "
           "writer gives 16\n",
           "     2      3      5      47        50      48       49      10  ok\n",
           "     3      2      2      48        48      48       48       5  ok\n",
           "  palette             768 bytes at byte 137, after the records, nothing after it\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
}

TEST(Pacview, StatusIsTheWorstOfAllFiles) {
  ScratchDir dir;
  dir.Write("1.PAC", Base());
  dir.Write("2.PAC", Cut(100));
  std::filesystem::create_directory(dir.path() / "SUB");
  struct Case {
    std::vector<std::string> files;
    int status;
  };
  // A file that cannot be read is 1, one that is not sound 2, whichever comes first.
  for (const Case& c :
       {Case{{"1.PAC"}, 0}, Case{{"1.PAC", "2.PAC"}, 2}, Case{{"1.PAC", "MISSING.PAC"}, 1},
        Case{{"2.PAC", "MISSING.PAC"}, 2}, Case{{"MISSING.PAC", "2.PAC"}, 2}, Case{{"SUB"}, 1}}) {
    const auto result = RunProgram("pacview", c.files, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << c.files.back() << "\n" << result.standardError;
  }
  // An unreadable file does not end the run: 1.PAC comes last, and its table must still be
  // printed.
  const auto result = RunProgram("pacview", {"MISSING.PAC", "SUB", "1.PAC"}, dir.path());
  EXPECT_NE(result.standardError.find("pacview: MISSING.PAC does not exist\n"), std::string::npos);
  EXPECT_NE(result.standardError.find("pacview: SUB is not a regular file\n"), std::string::npos);
  EXPECT_NE(result.standardOutput.find("1.PAC\n"), std::string::npos);
}

TEST(Pacview, ContactSheetPlacesEveryFrameInItsSquare) {
  std::vector<RecordCase> records = BaseRecords();
  records.push_back({Pattern(99, 99, 4)});  // reaches one pixel past the square both ways
  records.push_back({Pattern(0, 0, 5)});
  for (int16_t i = 0; i < 5; ++i) records.push_back({Pattern(i, 10, i)});  // 10: a second row
  const std::vector<uint8_t> palette = TestPalette();
  const std::vector<uint8_t> file = BuildPac(records, palette);
  ScratchDir dir;
  dir.Write("1.PAC", file);
  const PacContents pac = ReadPac(file);
  const int count = static_cast<int>(records.size());

  const int scale = 3;
  auto result = RunProgram("pacview", {"--png", "SHEET.png", "--scale", "3", "1.PAC"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const PngImage sheet = ReadPng(dir, "SHEET.png");
  EXPECT_EQ(sheet.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(sheet.bitDepth, 8);
  EXPECT_EQ(sheet.width, static_cast<uint32_t>(tools::SheetWidth(count) * scale));
  EXPECT_EQ(sheet.height, static_cast<uint32_t>(tools::SheetHeight(count) * scale));
  ExpectFilePalette(sheet, palette);
  ASSERT_TRUE(sheet.transparency.has_value());
  // One transparency entry of 0 makes palette index 0 clear; PNG treats indices without an entry
  // as opaque. The grid lines must therefore use another index, or they would vanish with the
  // background.
  EXPECT_EQ(*sheet.transparency, std::vector<uint8_t>{0});

  const uint8_t gridLine = sheet.At(0, 0);
  EXPECT_NE(gridLine, 0);
  for (int index = 0; index < count; ++index) {
    const PacFrameRecord& r = pac.records[static_cast<size_t>(index)];
    const tools::SheetPoint square = tools::SquareOrigin(index);
    // The square as it should look: index 0 all over, with the frame drawn from topRow and
    // leftCol. The bounds test clips the 100 x 100 frame. Without it, a column equal to
    // kSquareSide would land at the start of the next row, and a row equal to kSquareSide would
    // fall past the end of the vector.
    std::vector<uint8_t> expected(kSquareSide * kSquareSide, 0);
    for (int y = 0; y < r.block.height; ++y)
      for (int x = 0; x < r.block.width; ++x) {
        const int row = r.placement.topRow + y, col = r.placement.leftCol + x;
        if (row < kSquareSide && col < kSquareSide)
          expected[static_cast<size_t>(row) * kSquareSide + col] = r.block.At(x, y);
      }
    int wrong = 0;
    for (int row = 0; row < kSquareSide; ++row)
      for (int col = 0; col < kSquareSide; ++col)
        for (int d = 0; d < scale * scale; ++d) {
          // d runs over the 9 sheet pixels of one frame pixel: d = 5 lies 5 % 3 = 2 to the right
          // and 5 / 3 = 1 down. Mismatches are counted, so a bad square fails once and not once
          // per pixel.
          const auto x = static_cast<uint32_t>((square.x + col) * scale + d % scale);
          const auto y = static_cast<uint32_t>((square.y + row) * scale + d / scale);
          if (sheet.At(x, y) != expected[static_cast<size_t>(row) * kSquareSide + col]) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "square of slot " << r.slot;
    // The grid line right of the square stays a grid line, even beside the clipped 100 x 100.
    const auto lineX = static_cast<uint32_t>((square.x + kSquareSide) * scale);
    EXPECT_EQ(sheet.At(lineX, static_cast<uint32_t>((square.y + 50) * scale)), gridLine);
  }

  result = RunProgram("pacview", {"--png", "OPAQUE.png", "--opaque", "1.PAC"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const PngImage opaque = ReadPng(dir, "OPAQUE.png");
  EXPECT_FALSE(opaque.transparency.has_value());
  EXPECT_EQ(opaque.width,
            static_cast<uint32_t>(tools::SheetWidth(count) * 2));  // the default scale
}

TEST(Pacview, ContactSheetIsNeverHalfMadeNorReplaced) {
  ScratchDir dir;
  dir.Write("1.PAC", Base());
  // The fault sits in the second record, so a sheet drawn while reading would already hold the
  // first frame when it is found.
  dir.Write("2.PAC", WithRecord(1, [](RecordCase& r) { r.slot = 7; }));
  dir.Write("SHEET.png", {'k', 'e', 'e', 'p'});

  auto result = RunProgram("pacview", {"--png", "NEW.png", "2.PAC"}, dir.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardError.find("slot is 7, expected 2"), std::string::npos);

  result = RunProgram("pacview", {"--png", "SHEET.png", "1.PAC"}, dir.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardError.find("SHEET.png exists already; not replaced"), std::string::npos);
  EXPECT_EQ(dir.Read("SHEET.png"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // One check for both runs: NEW.png must not exist, not even in part, and nothing else may be
  // left beside the three files.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.PAC", "2.PAC", "SHEET.png"}));
}

// ---- single frames ---------------------------------------------------------------------------

int32_t LoadS32BigEndian(const std::vector<uint8_t>& bytes, size_t at) {
  // PNG stores numbers high byte first. The cast turns 0xFFFFFFFF into -1, so offsets below zero
  // come out right. Four bytes must exist from `at` on, which is why the caller asserts a size of
  // 8 first.
  return static_cast<int32_t>(LoadU32BigEndian(&bytes[at]));
}

TEST(Pacview, FramesKeepEveryPixelAndThePlacement) {
  const std::vector<uint8_t> palette = TestPalette();
  const std::vector<uint8_t> file = BuildPac(BaseRecords(), palette);
  const PacContents pac = ReadPac(file);
  ScratchDir dir;
  // Two copies whose names end in .PAC and .pac: the output names take the part before the dot and
  // a two-digit number, so the frames of both fit in one directory.
  dir.Write("3.PAC", file);
  dir.Write("7.pac", file);

  auto result = RunProgram("pacview", {"--frames", "OUT", "3.PAC", "7.pac"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "OUT"))
    names.push_back(entry.path().filename());
  // directory_iterator lists entries in no fixed order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"3-01.png", "3-02.png", "3-03.png", "7-01.png",
                                             "7-02.png", "7-03.png"}));

  for (const PacFrameRecord& r : pac.records) {
    // The written-out 0 suits slots 1 to 9; BaseRecords has three.
    const std::string name = "OUT/3-0" + std::to_string(r.slot) + ".png";
    SCOPED_TRACE(name);
    const PngImage frame = ReadPng(dir, name);
    EXPECT_EQ(frame.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(frame.bitDepth, 8);
    ASSERT_EQ(frame.width, static_cast<uint32_t>(r.block.width));
    ASSERT_EQ(frame.height, static_cast<uint32_t>(r.block.height));
    // Given both end iterators, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(frame.pixels.begin(), frame.pixels.end(), r.block.pixels.begin(),
                           r.block.pixels.end()));
    ExpectFilePalette(frame, palette);
    EXPECT_TRUE(frame.transparency.has_value());
    ASSERT_EQ(frame.grab.size(), 8u);
    // Offsets are measured back from column and row 49 of the square. The 5 x 5 frame, with
    // leftCol 47, gets 2, its own middle column; the 2 x 2 frame, with leftCol 48, gets 1.
    EXPECT_EQ(LoadS32BigEndian(frame.grab, 0), 49 - r.placement.leftCol);
    EXPECT_EQ(LoadS32BigEndian(frame.grab, 4), 49 - r.placement.topRow);
    const auto grab = std::find(frame.chunks.begin(), frame.chunks.end(), "grAb");
    const auto data = std::find(frame.chunks.begin(), frame.chunks.end(), "IDAT");
    // This also proves that grAb is there: a missing chunk would give end(), which is not less
    // than any position of IDAT.
    EXPECT_LT(grab, data);
    EXPECT_EQ(frame.texts.at("placement"), PlacementText(r.placement));
  }
  EXPECT_EQ(ReadPng(dir, "OUT/3-01.png").texts.at("placement"),
            "topRow=47 bottomRow=50 leftCol=47 rightCol=50");

  result = RunProgram("pacview", {"--frames", "OPAQUE", "--opaque", "3.PAC"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_FALSE(ReadPng(dir, "OPAQUE/3-02.png").transparency.has_value());
}

TEST(Pacview, FramesKeepEntriesOfTheSameColourApart) {
  std::vector<uint8_t> palette = TestPalette();
  std::copy(palette.begin() + 15, palette.begin() + 18, palette.begin() + 18);  // 6 = 5
  // Sizes 3 and 1 make 4 x 2 pixels, all of them 5 or 6. The two entries now look alike, so
  // merging equal colours would not change the picture to the eye, but it would change the
  // indices; comparing image.pixels with the frame's bytes catches that.
  Frame frame{3, 1, {5, 6, 6, 5, 6, 5, 5, 6}};
  ScratchDir dir;
  dir.Write("1.PAC", BuildPac({{frame}}, palette));
  const auto result = RunProgram("pacview", {"--frames", ".", "1.PAC"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const PngImage image = ReadPng(dir, "1-01.png");
  EXPECT_EQ(image.pixels, frame.pixels);
  ASSERT_EQ(image.palette.size(), 256u);
  EXPECT_EQ(image.palette[5].red, image.palette[6].red);
  EXPECT_EQ(image.palette[5].green, image.palette[6].green);
  EXPECT_EQ(image.palette[5].blue, image.palette[6].blue);
}

TEST(Pacview, MalformedFileGivesOnlyTheFramesBeforeItsFault) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::string> frames;
    const char* message;
  };
  // A wrong slot in record 3 leaves the two frames in front of it, and a byte behind the palette
  // leaves all three. The cut at 110 keeps two whole records as well, yet no frame comes out: the
  // palette stands at the end of the file and is lost with the cut. A wrong head gives no frames
  // although the records behind it are intact.
  const std::vector<Case> cases = {
      {"slot",
       WithRecord(2, [](RecordCase& r) { r.slot = 9; }),
       {"3-01.png", "3-02.png"},
       "record 3, byte 103: slot is 9, expected 3"},
      {"trailing bytes",
       Patched([](auto& f) { f.push_back(0); }),
       {"3-01.png", "3-02.png", "3-03.png"},
       "byte 897: 1 bytes follow the palette"},
      {"wrong id", Patched([](auto& f) { f[0] = 'X'; }), {}, "byte 0: identification text"},
      {"cut in record 3", Cut(110), {}, "record 3, byte 103: the file ends inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("3.PAC", c.file);
    const auto result = RunProgram("pacview", {"--frames", "OUT", "3.PAC"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("pacview: 3.PAC: unsound: " + std::string(c.message)),
              std::string::npos)
        << result.standardError;
    std::vector<std::string> names;  // hidden temporaries included
    // The iterator throws when OUT is missing, so the program has to make the directory even in
    // the cases that yield no frames.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "OUT"))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.frames);
  }
}

TEST(Pacview, ExistingFrameIsNotReplaced) {
  ScratchDir dir;
  dir.Write("1.PAC", Base());
  dir.Write("3.PAC", Base());
  // The middle frame is the one in the way: a program that looked for each file only when about to
  // write it would leave 3-01.png behind.
  dir.Write("3-02.png", {'o', 'l', 'd'});
  const auto result = RunProgram("pacview", {"--frames", ".", "1.PAC", "3.PAC"}, dir.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardError.find("pacview: ./3-02.png exists already; not replaced"),
            std::string::npos)
      << result.standardError;
  EXPECT_EQ(dir.Read("3-02.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // 1.PAC's frames came first; none of 3.PAC's is written beside the one that exists.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1-01.png", "1-02.png", "1-03.png", "1.PAC",
                                                   "3-02.png", "3.PAC"}));
}

TEST(Pacview, ManyFramesWithoutATerminalShowNoProgress) {
  std::vector<RecordCase> records;
  // Pictures from 1 x 1 to 20 x 20; the count stays within the 32 records that a file may have.
  for (int16_t i = 0; i < 20; ++i) records.push_back({Pattern(i, i, i)});
  ScratchDir dir;
  dir.Write("1.PAC", BuildPac(records));
  dir.Write("2.PAC", BuildPac(records));
  const auto result = RunProgram("pacview", {"--frames", "OUT", "1.PAC", "2.PAC"}, dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  // The two files give 20 frames each, and names starting with 1- and 2- keep them apart in OUT.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "OUT"),
                          std::filesystem::directory_iterator()),
            40);
}

}  // namespace
}  // namespace torven::pac
