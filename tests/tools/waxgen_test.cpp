/*
 * Checks the files that BuildWax makes by reading them back. A description of frames, sequences
 * and actions goes in and bytes come out; WalkAndRead passes these to the wax loader, table
 * builder and header reader, and the results are compared with the description. Pixels are checked
 * by DecodeCell, a decoder written out here from the cell layout. The last test runs the waxgen
 * program in scratch directories and looks at its status, its messages and the files it leaves.
 */
#include "waxgen/wax_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "base/numbers.h"
#include "support/run_program.h"
#include "wax/frame_headers.h"
#include "wax/frame_table.h"
#include "wax/wax_image.h"

namespace torven::waxgen {
namespace {

using Bytes = std::vector<uint8_t>;

// Index i means the same step of the walk in frameTable.offsets, headers.fme and headers.cell. A
// frame reached through two sequences has two entries.
struct Walked {
  wax::FrameTable frameTable;
  wax::FMEHEADER headers;
};

Walked WalkAndRead(const Bytes& file) {
  // The table is built before the headers are read because the header reader takes it, along with
  // the frame count from the image.
  wax::WaxImage image = wax::LoadWaxImage(file);
  Walked walked;
  walked.frameTable = wax::BuildFrameTable(image, "TEST.WAX");
  walked.headers = wax::ReadFrameHeaders(file, walked.frameTable, image.frameCount);
  return walked;
}

// A reference reader of one cell, by the cell rules: plain pixels column by column, bottom up;
// coded columns of skip and literal runs, each column ending where the next one starts.
Picture DecodeCell(const Bytes& file, size_t cell) {
  auto s32 = [&](size_t at) { return LoadS32(file.data() + at); };
  Picture picture;
  // Width, height, coding flag and data size stand at 0, 4, 8 and 12 and are read as signed 16-bit
  // values; what follows the header starts at 24.
  picture.width = LoadS16(file.data() + cell);
  picture.height = LoadS16(file.data() + cell + 4);
  const bool coded = LoadS16(file.data() + cell + 8) != 0;
  const int dataSize = LoadS16(file.data() + cell + 12);
  // Zero is the clear value, so rows that a skip passes over, or that no run reaches, need no
  // write.
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  auto draw = [&](int column, int row, uint8_t colour) {
    // ASSERT_LT returns from this lambda only; DecodeCell itself could not use it, since it
    // returns a Picture. A row past the top is reported and not written, and decoding goes on.
    ASSERT_LT(row, picture.height);
    picture.pixels[static_cast<size_t>(picture.height - 1 - row) * picture.width + column] = colour;
  };
  if (!coded) {
    size_t at = cell + 24;
    for (int column = 0; column < picture.width; ++column) {
      for (int row = 0; row < picture.height; ++row) draw(column, row, file.at(at++));
    }
    return picture;
  }
  const size_t data = cell + 24 + 4 * static_cast<size_t>(picture.width);
  // Subtracting the first column's position turns the table's entries into positions inside the
  // data, whatever they are counted from. The table takes 4 bytes a column, so with a width of 20
  // the data starts at cell + 24 + 80.
  const int32_t first = s32(cell + 24);
  for (int column = 0; column < picture.width; ++column) {
    int64_t p = s32(cell + 24 + 4 * column) - first;
    // cell + 28 leads to the entry of the next column. The last column has no next one and ends at
    // the data size.
    int64_t limit = column + 1 < picture.width ? s32(cell + 28 + 4 * column) - first : dataSize;
    int row = 0;
    while (p < limit) {
      uint8_t control = file.at(data + p++);
      // 0x85 skips 5 rows, and 0x03 copies the next 3 bytes upward. One run covers at most 127
      // rows, so longer stretches take several.
      if (control >= 0x80) {
        row += control - 0x80;
      } else {
        for (int i = 0; i < control; ++i) draw(column, row++, file.at(data + p++));
      }
    }
    // A literal run that crosses into the next column leaves p above limit.
    EXPECT_EQ(p, limit) << "column " << column;
  }
  return picture;
}

// A height of 1 leaves only the clear top row, so TestPicture(3, 1) is wholly transparent. At a
// height of 300, column 0 is opaque in rows 1 to 149 and clear in rows 150 to 299, both more than
// the 127 rows of one run.
Picture TestPicture(int width, int height) {
  Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs of every length, transparent stretches longer than one skip byte, a clear top row.
      bool opaque = y > 0 && ((x * 7 + y) % 300 < 150 || x == 3);
      // 1 + n % 255 stays within 1 to 255, so an opaque pixel never gets the clear value 0.
      if (opaque) picture.pixels[static_cast<size_t>(y) * width + x] = uint8_t(1 + (x + y) % 255);
    }
  }
  return picture;
}

TEST(BuildWax, FilesWalkInSequenceOrder) {
  auto frame = [](int width, int height, CellCoding coding, int32_t fmeId1) {
    WaxFrame made;
    made.picture = TestPicture(width, height);
    made.coding = coding;
    made.fmeId1 = fmeId1;
    return made;
  };
  WaxDescription description;
  description.frames = {frame(3, 1, CellCoding::kPlain, 0), frame(20, 30, CellCoding::kCoded, 1),
                        frame(99, 99, CellCoding::kCoded, 0), frame(5, 6, CellCoding::kPlain, -2)};
  // Frame 3 brings a plain picture of 5 x 6, but the cell of frame 1 is used for it, so the table
  // below expects 20 x 30 and coded.
  description.frames[3].shareCellOf = 1;
  description.sequences = {{2, -1, 0}, {1, 3}, {0}};
  // Sequences are walked once, in the order in which actions first name them, and -1 is passed
  // over: 1 and 0 from the first action, then 2 from the second. The -1 inside sequence 0 gives no
  // frame either, which makes five steps.
  description.actions = {{1, 0, 1}, {-1, 0, 2}};
  Bytes file = BuildWax(description);
  Walked walked = WalkAndRead(file);

  struct Row {
    int32_t fmeId1;
    int16_t sizeX, sizeY, comp;
  };
  // Sequence 1 (frames 1, 3), sequence 0 (frames 2, 0), sequence 2 (frame 0 again).
  const Row expected[] = {
      {1, 20, 30, 1}, {-2, 20, 30, 1}, {0, 99, 99, 1}, {0, 3, 1, 0}, {0, 3, 1, 0}};
  ASSERT_EQ(walked.headers.fme.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(walked.headers.fme[i].FMEID1, expected[i].fmeId1);
    EXPECT_EQ(walked.headers.cell[i].SIZEX, expected[i].sizeX);
    EXPECT_EQ(walked.headers.cell[i].SIZEY, expected[i].sizeY);
    EXPECT_EQ(walked.headers.cell[i].COMP, expected[i].comp);
  }
  // The frame that shares a cell keeps its own FME header.
  EXPECT_NE(walked.frameTable.offsets[0], walked.frameTable.offsets[1]);
  EXPECT_EQ(walked.headers.fme[1].FMENDX, walked.headers.fme[0].FMENDX);
  EXPECT_EQ(walked.frameTable.offsets[3], walked.frameTable.offsets[4]);
}

TEST(BuildWax, PlainAndCodedCellsHoldTheSamePixels) {
  for (const Picture& picture : {TestPicture(1, 1), TestPicture(3, 1), TestPicture(40, 300),
                                 TestPicture(99, 99), Picture{2, 2, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height));
    WaxFrame plain{picture, CellCoding::kPlain};
    WaxFrame coded{picture, CellCoding::kCoded};
    Bytes file = BuildWax(SimpleWax({plain, coded}));
    Walked walked = WalkAndRead(file);
    ASSERT_EQ(walked.headers.fme.size(), 2u);
    Picture fromPlain = DecodeCell(file, static_cast<size_t>(walked.headers.fme[0].FMENDX));
    Picture fromCoded = DecodeCell(file, static_cast<size_t>(walked.headers.fme[1].FMENDX));
    EXPECT_EQ(fromPlain.pixels, picture.pixels);
    EXPECT_EQ(fromCoded.pixels, picture.pixels);
  }
}

TEST(BuildWax, SimpleFilesKeepTheFrameOrderPastOneSequence) {
  std::vector<WaxFrame> frames;
  for (int i = 0; i < 40; ++i)
    frames.push_back(WaxFrame{TestPicture(1 + i, 2), CellCoding::kPlain});
  Walked walked = WalkAndRead(BuildWax(SimpleWax(frames)));
  ASSERT_EQ(walked.headers.cell.size(), 40u);
  // The width 1 + i marks frame i, so a frame out of place shows.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(walked.headers.cell[static_cast<size_t>(i)].SIZEX, 1 + i);
}

TEST(BuildWax, DescriptionsThatCannotBeLaidOutAreRefused) {
  WaxDescription tooManySequences;
  tooManySequences.sequences.assign(300, {});
  tooManySequences.actions = {{0}};
  WaxDescription badShare = SimpleWax({WaxFrame{}});
  badShare.frames[0].shareCellOf = 0;
  WaxDescription missingFrame = SimpleWax({});
  missingFrame.sequences[0] = {0};
  WaxDescription hugeCell = SimpleWax({WaxFrame{TestPicture(200, 200), CellCoding::kPlain}});
  // In turn: 300 sequences, a frame that shares its own cell, a sequence naming frame 0 where
  // there are no frames, and 200 x 200 plain pixels. Those 40000 bytes are more than the signed
  // 16-bit data size that DecodeCell reads can express.
  for (const WaxDescription& description : {tooManySequences, badShare, missingFrame, hugeCell}) {
    EXPECT_THROW(BuildWax(description), std::invalid_argument);
  }
  EXPECT_THROW(GeneratedWax(7000, 10, 1), std::invalid_argument);
}

TEST(Generators, DemoAndGeneratedFilesWalk) {
  Walked demo = WalkAndRead(BuildWax(DemoWax()));
  EXPECT_GE(demo.headers.fme.size(), 20u);
  EXPECT_LE(demo.headers.fme.size(), 40u);
  int rejected = 0;
  for (size_t i = 0; i < demo.headers.fme.size(); ++i) {
    const wax::CELLREC& cell = demo.headers.cell[i];
    if (cell.SIZEX > 99 || cell.SIZEY > 99 || demo.headers.fme[i].FMEID1 > 0) ++rejected;
  }
  EXPECT_GT(rejected, 0);
  EXPECT_LT(rejected, 8);

  WaxDescription generated = GeneratedWax(100, 40, 7);
  // Equal arguments must give equal bytes, so a generated file can be made again from its three
  // numbers.
  EXPECT_EQ(BuildWax(generated), BuildWax(GeneratedWax(100, 40, 7)));
  Walked walked = WalkAndRead(BuildWax(generated));
  ASSERT_EQ(walked.headers.cell.size(), 100u);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(walked.headers.cell[i].SIZEX, generated.frames[i].picture.width);
    EXPECT_EQ(walked.headers.fme[i].FMEID2, static_cast<int32_t>(i));
  }
  // RAREDEV.PAL holds 6-bit intensities: a value above 63 is not a colour.
  const std::vector<uint8_t> palette = DemoPalette();
  EXPECT_EQ(palette.size(), 768u);
  EXPECT_LE(*std::max_element(palette.begin(), palette.end()), 63);
}

// The program never replaces a file: an output that exists, a dangling link among them, stops it
// before it writes anything, and what was there stays as it was.
TEST(WaxgenProgram, NeverReplacesAFile) {
  namespace fs = std::filesystem;
  const Bytes mine{1, 2, 3};
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> present;  // made first: a file holding `mine`, or "@NAME", a link
    int status;
    std::string error;
    std::vector<std::string> names;  // in the directory afterwards
  };
  for (const Case& c : std::vector<Case>{
           {{"palette", "RAREDEV.PAL"},
            {"RAREDEV.PAL"},
            2,
            "waxgen: RAREDEV.PAL exists already; not replaced\n",
            {"RAREDEV.PAL"}},
           {{"demo", "."},
            {"RAREDEV.PAL"},
            2,
            "waxgen: ./RAREDEV.PAL exists already; not replaced\n",
            {"RAREDEV.PAL"}},
           {{"demo", "."},
            {"DEMO.WAX"},
            2,
            "waxgen: ./DEMO.WAX exists already; not replaced\n",
            {"DEMO.WAX"}},
           {{"generate", "3", "9", "1", "G.WAX"},
            {"@G.WAX"},
            2,
            "waxgen: G.WAX exists already; not replaced\n",
            {"G.WAX"}},
           {{"demo", "NEW"}, {}, 0, "", {"NEW"}},
           {{"demo", "F"},
            {"F"},
            2,
            "waxgen: F: not a directory and cannot be made one: it is not a directory\n",
            {"F"}},
       }) {
    testing::ScratchDir dir;
    for (const std::string& name : c.present) {
      if (name[0] == '@') {
        // The target does not exist, so a check that follows links would find the name free; the
        // program has to notice the link itself.
        fs::create_symlink("nowhere", dir.path() / name.substr(1));
      } else {
        dir.Write(name, mine);
      }
    }
    const auto result = testing::RunProgram("waxgen", c.arguments, dir.path());
    const std::string what = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(result.exitStatus, c.status) << what;
    EXPECT_EQ(result.standardError, c.error) << what;
    // Shows that nothing was written beside the file in the way: with RAREDEV.PAL present, demo
    // must not leave DEMO.WAX, nor the other way round.
    EXPECT_EQ(dir.Names(), c.names) << what;
    for (const std::string& name : c.present) {
      if (name[0] != '@') {
        EXPECT_EQ(dir.Read(name), mine) << what << " " << name;
      }
    }
  }
  testing::ScratchDir dir;
  ASSERT_EQ(testing::RunProgram("waxgen", {"demo", "NEW"}, dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.Read("NEW/RAREDEV.PAL"), DemoPalette());
  EXPECT_EQ(dir.Read("NEW/DEMO.WAX"), BuildWax(DemoWax()));
}

}  // namespace
}  // namespace torven::waxgen
