/*
 * Converts small WAX files built in memory and checks the counts, PAC files and faults that come
 * out, first in a scratch directory and then on a fake disk whose room, abilities and failing
 * calls the tests choose. Frames are laid out by MakeFixture, built into bytes and parsed by
 * LoadFixture; a test that pokes the bytes has to load them again, because the headers are passed
 * to the conversion beside the bytes. What comes out is read back through ParsePac and compared
 * with block bytes worked out here from the same pictures. Tests on ConversionTest share the
 * process's current directory, and the graphics and display stay the same from one Run to the next
 * within a test.
 */
#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "base/stop.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "support/fake_display.h"
#include "support/fake_file_system.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::convert {
namespace {

using pac::BlockLastWord;
using pac::PacFileName;
using pac::PacPlacement;
using pac::PlaceInSquare;
using waxgen::CellCoding;
using waxgen::Picture;
using waxgen::WaxFrame;

constexpr const char* kWaxName = "FILE.WAX";

WaxFrame Frame(int width, int height, int seed, CellCoding coding = CellCoding::kPlain) {
  return WaxFrame{testing::PatternPicture(width, height, seed), coding};
}

// The block buffer a frame's record must carry: the BlockImage of the frame's screen rectangle
// (a row and a column of 0, then the picture), then zero bytes up to word W.
std::vector<uint8_t> ExpectedBlockBuffer(const Picture& picture) {
  // For a 4 x 4 picture this gives two 16-bit sizes, then 5 zeros, then 4 rows of 5 bytes: 4 + 5 +
  // 20 = 29 bytes before the padding. A 0 x 0 picture still has the one zero of its extra row.
  auto sizeX = static_cast<int16_t>(picture.width);
  auto sizeY = static_cast<int16_t>(picture.height);
  std::vector<uint8_t> block;
  AppendS16(block, sizeX);
  AppendS16(block, sizeY);
  block.resize(block.size() + picture.width + 1, 0);
  for (int y = 0; y < picture.height; ++y) {
    block.push_back(0);
    for (int x = 0; x < picture.width; ++x) block.push_back(picture.At(x, y));
  }
  // BlockLastWord is the index of the last 16-bit word, counted from 0, so the buffer holds one
  // word more than that, at two bytes each.
  block.resize(2 * (static_cast<size_t>(BlockLastWord(sizeX, sizeY)) + 1), 0);
  return block;
}

// Owns a copy of the block bytes, so a record stays usable after the file's bytes are gone, as
// when ReadPac passes ParsePac a temporary.
struct PacRecord {
  int16_t slot = 0;
  PacPlacement placement;
  int32_t blockLastWord = 0;
  std::vector<uint8_t> blockBuffer;
};

struct PacContents {
  int16_t recordCount = 0;
  std::vector<PacRecord> records;
  std::vector<uint8_t> palette;
};

// Reads a PAC file back with the PAC reader; fails the test when the reader finds it unsound.
PacContents ParsePac(const std::vector<uint8_t>& bytes) {
  const pac::PacContents read = pac::ReadPac(bytes);
  // A problem is a non-fatal failure: the contents are still returned, so callers assert the
  // number of records before they index into them.
  const pac::PacIssue* problem = pac::FirstProblem(read);
  if (problem != nullptr) ADD_FAILURE() << problem->what << " at byte " << problem->byteOffset;
  // The variable does not get in the way of the namespace of the same name below, since a name
  // before :: is looked up among namespaces and types only.
  PacContents pac;
  pac.recordCount = read.recordCount;
  for (const pac::PacFrameRecord& record : read.records) {
    pac.records.push_back({record.slot,
                           record.placement,
                           record.blockLastWord,
                           {record.blockBuffer.begin(), record.blockBuffer.end()}});
  }
  pac.palette.assign(read.palette.begin(), read.palette.end());
  return pac;
}

std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette(768);
  // Values stay within 0 to 63, and as 5 and 64 share no factor they repeat only after 64 bytes.
  // Colour 1 is bytes 3 to 5, (15, 20, 25): three different values, so swapped components would
  // show.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5 % 64);
  return palette;
}

// The headers are a parsed copy of what the bytes say. Changing one does not change the other,
// which some tests use to give the conversion sizes that the file itself does not hold.
struct WaxFixture {
  std::vector<uint8_t> bytes;
  wax::FMEHEADER headers;
  int32_t frameCount = 0;
};

WaxFixture LoadFixture(std::vector<uint8_t> bytes) {
  WaxFixture fixture;
  fixture.bytes = std::move(bytes);
  // Reads from the fixture's own bytes, as the parameter has just been moved from.
  wax::WaxContents contents = wax::ReadWax(fixture.bytes, kWaxName);
  fixture.frameCount = contents.frameCount;
  fixture.headers = std::move(contents.headers);
  return fixture;
}

// One action whose sequences hold the frames in order, 32 to a sequence.
WaxFixture MakeFixture(std::vector<WaxFrame> frames) {
  waxgen::WaxDescription description;
  std::vector<int> sequenceSlots;
  for (size_t f = 0; f < frames.size(); ++f) {
    // Grows by one sequence at each multiple of 32: frame index 31 still gives size 1, index 32
    // gives size 2, so back() is the sequence the frame belongs to.
    description.sequences.resize(f / 32 + 1);
    description.sequences.back().push_back(static_cast<int>(f));
  }
  for (size_t s = 0; s < description.sequences.size(); ++s) {
    sequenceSlots.push_back(static_cast<int>(s));
  }
  description.actions = {sequenceSlots};
  // Moved last, since the loop above still needs the number of frames.
  description.frames = std::move(frames);
  return LoadFixture(waxgen::BuildWax(description));
}

// The current directory belongs to the whole process, so each test enters its scratch directory in
// SetUp and leaves it in TearDown, before the scratch_ member is destroyed.
class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  ConversionCounts Run(const WaxFixture& fixture) {
    // Writes the WAX file afresh, so a test can run several fixtures in turn. PAC files of an
    // earlier run stay and keep their numbers taken; tests that expect numbering from 1 again
    // remove them first.
    scratch_.Write(kWaxName, fixture.bytes);
    // Several workers, whatever the machine: the files must not depend on them.
    WorkerThreads threads(4);
    return RunConversion(graphics_, display_, fixture.headers, fixture.frameCount, fixture.bytes,
                         palette_, &threads);
  }

  PacContents ReadPac(const std::string& name) const { return ParsePac(scratch_.Read(name)); }

  // Every file name in the directory but the WAX file.
  std::vector<std::string> Written() const {
    // Leaves out only the exact name of the WAX file, so a stray temporary would show up in the
    // comparisons.
    std::vector<std::string> names = scratch_.Names();
    std::erase(names, kWaxName);
    return names;
  }

  testing::ScratchDir scratch_;
  std::filesystem::path previous_;
  display::Graphics graphics_;
  testing::FakeDisplay display_;
  std::vector<uint8_t> palette_ = TestPalette();
};

// Widths go from 1 to 5 and heights from 1 to 3, so the sizes repeat after 15 frames, while the
// seed changes with every frame. Odd indexes are coded, even ones plain.
std::vector<WaxFrame> SmallFrames(int count) {
  std::vector<WaxFrame> frames;
  for (int i = 0; i < count; ++i) {
    frames.push_back(
        Frame(1 + i % 5, 1 + i % 3, i, i % 2 ? CellCoding::kCoded : CellCoding::kPlain));
  }
  return frames;
}

TEST(AcceptFrame, SizesAndFirstId) {
  struct Case {
    int32_t fmeId1;
    int16_t sizeX;
    int16_t sizeY;
    bool accepted;
  };
  // Both limits are tested on each side: a first id of 0 or below passes and 1 does not, and a
  // side may be 0 to 99 but not -1 or 100. An empty 0 x 0 frame is accepted.
  for (const Case& c : {Case{0, 10, 10, true},
                        {-7, 10, 10, true},
                        {1, 10, 10, false},
                        {0, 99, 99, true},
                        {0, 100, 10, false},
                        {0, 10, 100, false},
                        {0, 0, 0, true},
                        {0, -1, 10, false},
                        {0, 10, -1, false}}) {
    EXPECT_EQ(AcceptFrame({c.fmeId1, 0, 0}, {c.sizeX, c.sizeY, 0, 0}), c.accepted)
        << c.fmeId1 << " " << c.sizeX << " x " << c.sizeY;
  }
}

TEST_F(ConversionTest, RecordsCarryThePicturesDrawn) {
  std::vector<WaxFrame> frames = {Frame(4, 4, 1, CellCoding::kCoded),   Frame(2, 4, 2),
                                  Frame(1, 1, 3, CellCoding::kCoded),   Frame(99, 99, 4),
                                  Frame(99, 99, 5, CellCoding::kCoded), Frame(0, 0, 6),
                                  Frame(37, 12, 7, CellCoding::kCoded), Frame(8, 61, 8)};
  // The ninth frame has no picture of its own and uses the cell of index 6, the 37 x 12 one, so
  // its record must carry that picture's bytes under its own slot.
  WaxFrame shared;
  shared.shareCellOf = 6;
  frames.push_back(shared);
  WaxFixture fixture = MakeFixture(frames);
  ASSERT_EQ(fixture.frameCount, 9);

  // The counts are frames rejected, PAC files written and frames saved; the two left out,
  // rejections by size and by id, must be 0.
  EXPECT_EQ(Run(fixture), (ConversionCounts{0, 1, 9}));
  ASSERT_EQ(Written(), std::vector<std::string>{"1.PAC"});
  PacContents pac = ReadPac("1.PAC");
  EXPECT_EQ(pac.recordCount, 9);
  EXPECT_EQ(pac.palette, palette_);
  ASSERT_EQ(pac.records.size(), 9u);
  for (size_t i = 0; i < pac.records.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Picture& picture =
        frames[i].shareCellOf >= 0 ? frames[frames[i].shareCellOf].picture : frames[i].picture;
    auto sizeX = static_cast<int16_t>(picture.width);
    auto sizeY = static_cast<int16_t>(picture.height);
    const PacRecord& record = pac.records[i];
    EXPECT_EQ(record.slot, static_cast<int16_t>(i + 1));
    EXPECT_EQ(record.placement, PlaceInSquare(sizeX, sizeY));
    EXPECT_EQ(record.blockLastWord, BlockLastWord(sizeX, sizeY));
    EXPECT_EQ(record.blockBuffer, ExpectedBlockBuffer(picture));
  }
  // The graphics screen coming up, then frames as the workers finish them, the last among them.
  EXPECT_GE(display_.sometimes + display_.shows, 2);
  // One for the blank screen and at most one for each of the 9 frames.
  EXPECT_LE(display_.sometimes, 10);
  EXPECT_TRUE(graphics_.InGraphicsMode());
  EXPECT_EQ(graphics_.Palette()[1], (display::Rgb{palette_[3], palette_[4], palette_[5]}));
}

TEST_F(ConversionTest, FramesAreDrawnOnlyWhenAPictureIsDueAndTheFilesStayTheSame) {
  const WaxFixture fixture = MakeFixture(SmallFrames(40));
  Run(fixture);
  const std::vector<uint8_t> first = scratch_.Read("1.PAC");
  const std::vector<uint8_t> second = scratch_.Read("2.PAC");
  // The screen coming up, then frames as the workers finish them, the last among them.
  EXPECT_GE(display_.sometimes + display_.shows, 2);
  EXPECT_LE(display_.sometimes, 1 + 40);
  // Without this the second run would find 1.PAC and 2.PAC taken and number its files from 3.
  // Written returns a copy, so removing files during the loop is harmless.
  for (const std::string& name : Written()) std::filesystem::remove(name);

  display_.pictureDue = false;
  // The display is kept between runs, so its count has to start again from 0.
  display_.sometimes = 0;
  EXPECT_EQ(Run(fixture), (ConversionCounts{0, 2, 40}));
  EXPECT_EQ(display_.sometimes, 1);  // only the screen coming up
  // The first run drew on these same graphics, so all zeros means that the second blanked the
  // screen and then drew no frame.
  EXPECT_TRUE(std::all_of(graphics_.Pixels().begin(), graphics_.Pixels().end(),
                          [](uint8_t pixel) { return pixel == 0; }));
  EXPECT_EQ(scratch_.Read("1.PAC"), first);
  EXPECT_EQ(scratch_.Read("2.PAC"), second);
}

TEST_F(ConversionTest, FilesHoldUpToThirtyTwoFrames) {
  struct Case {
    int accepted;
    std::vector<int> recordCounts;
  };
  // The number of files is accepted / 32 + 1: a file that fills up is followed by another even
  // when no frame is left for it. So 31 frames give one file, 32 give a full one and an empty one,
  // and 64 give two full ones and an empty one.
  for (const Case& c : {Case{1, {1}}, Case{31, {31}}, Case{32, {32, 0}}, Case{40, {32, 8}},
                        Case{64, {32, 32, 0}}}) {
    SCOPED_TRACE(c.accepted);
    for (const std::string& name : Written()) std::filesystem::remove(name);
    std::vector<WaxFrame> frames = SmallFrames(c.accepted);
    ConversionCounts counts = Run(MakeFixture(frames));
    EXPECT_EQ(counts,
              (ConversionCounts{0, static_cast<int32_t>(c.recordCounts.size()), c.accepted}));

    // Counts on through all the files, while the slot starts again at 1 in each.
    int frame = 0;
    for (size_t f = 0; f < c.recordCounts.size(); ++f) {
      std::string name = PacFileName(static_cast<int>(f + 1));
      PacContents pac = ReadPac(name);
      ASSERT_EQ(pac.recordCount, c.recordCounts[f]) << name;
      ASSERT_EQ(pac.records.size(), static_cast<size_t>(c.recordCounts[f])) << name;
      for (size_t slot = 1; slot <= pac.records.size(); ++slot, ++frame) {
        EXPECT_EQ(pac.records[slot - 1].slot, static_cast<int16_t>(slot));
        EXPECT_EQ(pac.records[slot - 1].blockBuffer, ExpectedBlockBuffer(frames[frame].picture))
            << name << " slot " << slot;
      }
      if (c.recordCounts[f] == 0) {
        // With no records the length depends on no picture, so it can be checked exactly.
        EXPECT_EQ(scratch_.Read(name).size(), 787u);
      }
    }
    // The loop reads only the files it expects; this catches one too many.
    EXPECT_EQ(Written().size(), c.recordCounts.size());
  }
}

TEST_F(ConversionTest, NoFrameAcceptedWritesNothing) {
  WaxFrame positiveId = Frame(3, 3, 1);
  positiveId.fmeId1 = 1;
  // One frame fails by its id and one by its width of 100. With nothing accepted there is not even
  // an empty file, unlike the one that follows a full file.
  EXPECT_EQ(Run(MakeFixture({positiveId, Frame(100, 2, 2)})), (ConversionCounts{2, 0, 0, 1, 1}));
  EXPECT_TRUE(Written().empty());
}

TEST_F(ConversionTest, RejectedFramesAreCountedAndLeftOut) {
  std::vector<WaxFrame> frames = {Frame(3, 3, 1),   Frame(3, 3, 2),   Frame(3, 3, 3),
                                  Frame(99, 99, 4), Frame(100, 5, 5), Frame(5, 100, 6),
                                  Frame(4, 4, 7),   Frame(4, 4, 8)};
  // Only a positive first id rejects a frame, so of these first three just the first is left out;
  // the 0 and the -3 are kept.
  frames[0].fmeId1 = 1;
  frames[1].fmeId1 = 0;
  frames[2].fmeId1 = -3;
  frames[4].fmeId1 = 2;  // too large as well
  WaxFixture fixture = MakeFixture(frames);
  // Changed in the parsed headers alone: the conversion has to judge a frame by the sizes it is
  // passed. No cell is shared here, so the cell index is the frame index.
  fixture.headers.cell[6].SIZEX = -1;
  fixture.headers.cell[7].SIZEY = -4;

  // Frames 1 and 5 for their FMEID1, frames 5 to 8 for their sizes.
  EXPECT_EQ(Run(fixture), (ConversionCounts{5, 1, 3, 4, 2}));
  PacContents pac = ReadPac("1.PAC");
  ASSERT_EQ(pac.records.size(), 3u);
  // Rejected frames leave no gap: frames 2, 3 and 4 move up into the first three records.
  EXPECT_EQ(pac.records[0].blockBuffer, ExpectedBlockBuffer(frames[1].picture));
  EXPECT_EQ(pac.records[1].blockBuffer, ExpectedBlockBuffer(frames[2].picture));
  EXPECT_EQ(pac.records[2].blockBuffer, ExpectedBlockBuffer(frames[3].picture));
}

TEST_F(ConversionTest, NamesTakeTheLowestFreeNumbers) {
  struct Case {
    std::vector<std::string> existing;
    std::vector<std::string> written;
  };
  // In the first case the free 2 is used before the run skips 3 and goes on to 4. In the second a
  // lower-case 1.pac takes the number as well, so names are matched without regard to case.
  for (const Case& c :
       {Case{{"1.PAC", "3.PAC"}, {"2.PAC", "4.PAC"}}, Case{{"1.pac"}, {"2.PAC", "3.PAC"}}}) {
    for (const std::string& name : Written()) std::filesystem::remove(name);
    for (const std::string& name : c.existing) scratch_.Write(name, {'o', 'l', 'd'});
    Run(MakeFixture(SmallFrames(40)));

    std::vector<std::string> expected = c.existing;
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Written(), expected);
    for (const std::string& name : c.existing) {
      EXPECT_EQ(scratch_.Read(name), (std::vector<uint8_t>{'o', 'l', 'd'})) << name;
    }
    EXPECT_EQ(ReadPac(c.written[0]).recordCount, 32);
    EXPECT_EQ(ReadPac(c.written[1]).recordCount, 8);
  }
}

TEST_F(ConversionTest, PixelsAboveATallColumnDoNotReachTheNextBlock) {
  // A coded column of ten pixels in a cell that claims a height of 2, then a larger blank frame
  // whose block covers the rows above the first frame.
  std::vector<WaxFrame> frames = {
      Frame(1, 10, 0, CellCoding::kCoded),
      WaxFrame{Picture{20, 20, std::vector<uint8_t>(400, 0)}, CellCoding::kCoded}};
  // A value that stands out from the blank second frame, so one pixel left over from the first
  // would change that frame's block.
  for (uint8_t& pixel : frames[0].picture.pixels) pixel = 0x5A;
  WaxFixture fixture = MakeFixture(frames);
  // FMENDX is where the frame's cell starts in the file, and the height lies 4 bytes in, as the
  // assertion on SIZEY confirms. The column data still holds ten pixels, eight more than the
  // claimed height.
  waxgen::PokeS32(fixture.bytes, static_cast<size_t>(fixture.headers.fme[0].FMENDX) + 4, 2);
  fixture = LoadFixture(fixture.bytes);
  ASSERT_EQ(fixture.headers.cell[0].SIZEY, 2);

  EXPECT_EQ(Run(fixture), (ConversionCounts{0, 1, 2}));
  PacContents pac = ReadPac("1.PAC");
  ASSERT_EQ(pac.records.size(), 2u);
  EXPECT_EQ(pac.records[1].blockBuffer, ExpectedBlockBuffer(frames[1].picture));
}

TEST_F(ConversionTest, FaultHalfWayLeavesOnlyCompleteFiles) {
  std::vector<WaxFrame> frames = SmallFrames(40);
  frames[39].coding = CellCoding::kCoded;
  WaxFixture fixture = MakeFixture(frames);
  // DATASZE of the last frame becomes -1.
  waxgen::PokeS32(fixture.bytes, static_cast<size_t>(fixture.headers.fme[39].FMENDX) + 12, 0xFFFF);
  fixture = LoadFixture(fixture.bytes);

  try {
    Run(fixture);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.kind, FaultKind::kRunTime);
    EXPECT_EQ(fault.message, kIllegalFunctionCall);
    // The frame number counts from 1, so index 39 is frame 40.
    EXPECT_EQ(fault.where, "decoding frame 40");
  }
  // Frames 1 to 32 were complete before the fault, so their file stays; the second file, which
  // would have held frames 33 to 40, must leave nothing behind under any name.
  EXPECT_EQ(Written(), std::vector<std::string>{"1.PAC"});
  EXPECT_EQ(ReadPac("1.PAC").records.size(), 32u);
}

TEST_F(ConversionTest, AllNamesTakenIsReportedAfterTheFilesWritten) {
  struct Case {
    int taken;
    const char* written;
  };
  // The 40 frames need two files. With 200 names taken the first already finds none; with 199
  // taken the first becomes 200.PAC and the second fails, so the message has to count the one
  // written.
  for (const Case& c :
       {Case{200, "0 PAC files were written"}, Case{199, "1 PAC file was written"}}) {
    SCOPED_TRACE(c.taken);
    for (const std::string& name : Written()) std::filesystem::remove(name);
    for (int k = 1; k <= c.taken; ++k) scratch_.Write(PacFileName(k), {});
    try {
      Run(MakeFixture(SmallFrames(40)));
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kCannotWrite);
      EXPECT_NE(fault.message.find("All 200 PAC file names (1.PAC to 200.PAC) are taken"),
                std::string::npos)
          << fault.message;
      EXPECT_NE(fault.message.find(c.written), std::string::npos) << fault.message;
    }
    EXPECT_EQ(Written().size(), 200u);
    if (c.taken == 199) {
      EXPECT_EQ(ReadPac("200.PAC").recordCount, 32);
    }
  }
}

// What a conversion leaves on a disk of its own: the names, their bytes and the fault.
struct DiskOutcome {
  // Entry i of bytes belongs to entry i of names, and fault is empty when the run ended normally.
  // The defaulted comparison covers all three, so equal outcomes mean the same files, the same
  // contents and the same message.
  std::vector<std::string> names;
  std::vector<std::optional<std::vector<uint8_t>>> bytes;
  std::string fault;
  bool operator==(const DiskOutcome&) const = default;
};

DiskOutcome ConvertOn(testing::FakeFileSystem& disk, const WaxFixture& fixture, int workers) {
  display::Graphics graphics;
  testing::FakeDisplay display;
  DiskOutcome outcome;
  try {
    // Made inside the try block, so the workers' object is destroyed before the disk is looked at,
    // whether the run returns or throws.
    WorkerThreads threads(workers);
    RunConversion(graphics, display, fixture.headers, fixture.frameCount, fixture.bytes,
                  TestPalette(), &threads, disk);
  } catch (const Fault& fault) {
    outcome.fault = fault.message;
  }
  outcome.names = disk.Names();
  for (const std::string& name : outcome.names) outcome.bytes.push_back(disk.Bytes(name));
  EXPECT_EQ(disk.OpenCount(), 0u) << "a file is left open";
  return outcome;
}

// Files written ahead by the workers take room that one file after another would not; whatever
// order they come in, the disk ends as the main thread alone leaves it.
TEST(ConversionOnAFullDisk, SeveralWorkersLeaveWhatOneThreadLeaves) {
  // 224 frames fill seven files exactly, so an eighth, empty one follows.
  const WaxFixture fixture = MakeFixture(SmallFrames(7 * 32));
  testing::FakeFileSystem roomy;
  const DiskOutcome whole = ConvertOn(roomy, fixture, 0);
  ASSERT_EQ(whole.names.size(), 8u);
  ASSERT_EQ(whole.fault, "");
  // Room for the first k files and half the next, for every k.
  std::vector<int64_t> rooms = {0};
  for (const auto& bytes : whole.bytes) {
    // The last entry is the sum of the files so far; half of this file is added to it, then the
    // sum including the whole file is appended. Files of 100 and 60 bytes would give rooms of 50,
    // 130 and 160. Only the last room holds everything.
    rooms.back() += static_cast<int64_t>(bytes->size() / 2);
    rooms.push_back(rooms.back() + static_cast<int64_t>(bytes->size() - bytes->size() / 2));
  }
  const std::thread::id mainThread = std::this_thread::get_id();
  for (const bool unnamedFiles : {true, false}) {
    for (const int64_t room : rooms) {
      SCOPED_TRACE(std::to_string(room) + (unnamedFiles ? " bytes" : " bytes, no unnamed files"));
      auto Disk = [&](testing::FakeFileSystem& disk) {
        disk.capacityBytes = room;
        disk.unnamedFiles = unnamedFiles;
      };
      testing::FakeFileSystem one;
      Disk(one);
      const DiskOutcome expected = ConvertOn(one, fixture, 0);
      EXPECT_EQ(expected.fault.empty(), room == rooms.back()) << expected.fault;
      // The workers come in another order each time.
      for (int round = 0; round < 10; ++round) {
        testing::FakeFileSystem several;
        Disk(several);
        // Atomic because the hook may be called from several workers at once. The disk without
        // unnamed files is the one that needs named temporaries, and those may be made on the main
        // thread only.
        std::atomic<bool> namedOffMain = false;
        several.beforeCall = [&](std::string_view call) {
          if (call == "MakeTemporary" && std::this_thread::get_id() != mainThread) {
            namedOffMain = true;
          }
          return 0;
        };
        EXPECT_EQ(ConvertOn(several, fixture, 8), expected) << "round " << round;
        EXPECT_FALSE(namedOffMain) << "a worker made a named temporary";
      }
    }
  }
}

// A disk where a run publishes by renames with the folder locked (no hard links, no renames that
// refuse to replace, no unnamed files: FUSE FAT and exFAT, which FUSE holds), or by links without
// unnamed files.
void WithoutUnnamedFiles(testing::FakeFileSystem& disk, bool hardLinks) {
  disk.unnamedFiles = false;
  disk.hardLinks = hardLinks;
  // Follows hardLinks, so that when both are off a rename that replaces is the one way left to
  // give a file its name.
  disk.renamesWithoutReplacing = hardLinks;
  if (!hardLinks) disk.fileSystemType = 0x65735546;
}

// Anything that matches neither form is treated by the kill test as a published PAC file and must
// then have the next number and whole contents.
bool IsTemporary(const std::string& name) {
  return name.starts_with(".torven-") || (name.starts_with("TORVEN") && name.ends_with(".TMP"));
}

// A run killed at any call of the file system, SIGKILL as much as a machine that stops: it leaves
// whole PAC files and at most temporaries, and the next run in that folder removes those and goes
// on from the next number.
TEST(ConversionKilled, AtAnyCallLeavesOnlyWholeFilesAndTheNextRunClearsWhatIsLeft) {
  const WaxFixture fixture = MakeFixture(SmallFrames(3 * 32 + 5));  // four files
  for (const bool hardLinks : {false, true}) {
    SCOPED_TRACE(hardLinks ? "linked" : "renamed with the folder locked");
    testing::FakeFileSystem roomy;
    WithoutUnnamedFiles(roomy, hardLinks);
    int calls = 0;
    // Counts the calls and lets each go ahead: 0 means no error. The total sets how many points
    // the loop below stops a run at.
    roomy.beforeCall = [&](std::string_view) { return ++calls, 0; };
    const DiskOutcome whole = ConvertOn(roomy, fixture, 1);
    ASSERT_EQ(whole.names, (std::vector<std::string>{"1.PAC", "2.PAC", "3.PAC", "4.PAC"}));
    for (int lastCall = 0; lastCall < calls; ++lastCall) {
      SCOPED_TRACE("killed after call " + std::to_string(lastCall));
      testing::FakeFileSystem disk;
      WithoutUnnamedFiles(disk, hardLinks);
      int made = 0;
      // From the kill on, nothing the run asks for happens.
      disk.beforeCall = [&](std::string_view) { return ++made > lastCall ? EIO : 0; };
      display::Graphics graphics;
      testing::FakeDisplay display;
      try {
        RunConversion(graphics, display, fixture.headers, fixture.frameCount, fixture.bytes,
                      TestPalette(), nullptr, disk);
      } catch (const Fault&) {
      }
      disk.EndProcess();
      // The disk has to answer again for the checks and for the next run.
      disk.beforeCall = nullptr;
      size_t published = 0;
      for (const std::string& name : disk.Names()) {
        if (IsTemporary(name)) continue;
        // Published files must be numbered from 1 without a gap, whatever point the run was
        // stopped at.
        EXPECT_EQ(name, PacFileName(static_cast<int>(++published)));
        EXPECT_EQ(disk.Bytes(name), whole.bytes.at(published - 1)) << name << " is not whole";
      }
      const DiskOutcome next = ConvertOn(disk, fixture, 1);
      EXPECT_EQ(next.fault, "");
      std::vector<std::string> expected;
      // The next run converts everything again from the first frame, so it adds four files to
      // those already there. After a kill with two published, 1.PAC to 6.PAC are expected. At most
      // eight files arise, so text order is also number order.
      for (size_t n = 1; n <= published + 4; ++n)
        expected.push_back(PacFileName(static_cast<int>(n)));
      EXPECT_EQ(next.names, expected) << "a temporary is left, or a number skipped";
      for (size_t n = 0; n < 4 && published + n < next.bytes.size(); ++n) {
        EXPECT_EQ(next.bytes[published + n], whole.bytes[n]);
      }
    }
  }
}

// Runs at once in one folder where only renames that replace can name a file: each takes the
// lowest free numbers, none takes another's or leaves a gap, nothing is replaced.
TEST(ConversionsAtOnce, TakeUniqueNumbersWithoutGapsWhereOnlyRenamesReplace) {
  const WaxFixture fixture = MakeFixture(SmallFrames(2 * 32 + 5));  // three files
  constexpr int kRuns = 6;
  for (int round = 0; round < 5; ++round) {
    testing::FakeFileSystem disk;
    WithoutUnnamedFiles(disk, false);
    // Sized before the threads start and never resized while they run: each run writes only to its
    // own element, so no lock is needed.
    std::vector<std::vector<int>> numbers(kRuns);
    std::vector<std::string> faults(kRuns);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r) {
      runs.emplace_back([&, r] {
        display::Graphics graphics;
        testing::FakeDisplay display;
        try {
          RunConversion(graphics, display, fixture.headers, fixture.frameCount, fixture.bytes,
                        TestPalette(), nullptr, disk, &numbers[r]);
        } catch (const Fault& fault) {
          // Kept for the main thread to check after the join; an exception that left the thread's
          // function would end the whole program.
          faults[r] = fault.message;
        }
      });
    }
    for (std::thread& run : runs) run.join();
    std::vector<int> all;
    for (int r = 0; r < kRuns; ++r) {
      EXPECT_EQ(faults[r], "") << "run " << r;
      EXPECT_EQ(numbers[r].size(), 3u) << "run " << r;
      all.insert(all.end(), numbers[r].begin(), numbers[r].end());
    }
    // Each number once: a file renamed over another's would show as a number taken twice.
    std::sort(all.begin(), all.end());
    // Six runs of three files each must share out 1 to 18 exactly.
    std::vector<int> expected(3 * kRuns);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected) << "round " << round;
    std::vector<std::string> names;
    for (int n : expected) names.push_back(PacFileName(n));
    // Text order differs from number order once there are two digits: 10.PAC comes before 2.PAC.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(disk.Names(), names) << "round " << round;
  }
}

// The check before each file cannot see a stop that comes while the last one is published: the
// run still ends as stopped, with both files whole, named or not.
TEST(ConversionStopped, BySignalWhileTheLastFileIsPublished) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, which matters in a program that has used threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WaxFixture fixture = MakeFixture(SmallFrames(40));  // two files
  for (const bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
    EXPECT_EXIT(
        {
          InstallStopSignals();
          testing::FakeFileSystem disk;
          disk.unnamedFiles = unnamedFiles;
          int links = 0;
          disk.beforeCall = [&](std::string_view call) {
            // The second LinkAt is the one that publishes the second file. The signal is raised
            // just before it and the call then goes ahead.
            if (call == "LinkAt" && ++links == 2) raise(SIGUSR1);
            return 0;
          };
          int status = 0;
          display::Graphics graphics;
          testing::FakeDisplay display;
          try {
            RunConversion(graphics, display, fixture.headers, fixture.frameCount, fixture.bytes,
                          TestPalette(), nullptr, disk);
          } catch (const Fault& fault) {
            // The status stays 0 if the run ends normally or with another fault, and the exit
            // below uses 1 when the two files are not both there, so the expected code needs both
            // the stop and the files.
            if (fault.kind == FaultKind::kStopped) status = 128 + fault.signal;
          }
          std::_Exit(disk.Names() == std::vector<std::string>{"1.PAC", "2.PAC"} ? status : 1);
        },
        ::testing::ExitedWithCode(128 + SIGUSR1), "");
  }
}

}  // namespace
}  // namespace torven::convert
