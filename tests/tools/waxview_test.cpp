// waxview run as a program on WAX files built in code: its frames against the blocks torven
// writes, frames of any size, faulty frames, the table, and what it never replaces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "convert/conversion.h"
#include "files/files.h"
#include "support/child_process.h"
#include "support/pictures.h"
#include "support/png_image.h"
#include "support/run_program.h"
#include "wax/wax_layout.h"
#include "wax/wax_reading.h"
#include "waxgen/layout.h"
#include "waxgen/wax_builder.h"

namespace torven::waxview {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ExpectFilePalette;
using testing::LoadU32BigEndian;
using testing::NowSeconds;
using testing::PatternPicture;
using testing::PngImage;
using testing::ProgramPath;
using testing::ReadPng;
using testing::RunProgram;
using testing::ScratchDir;
using waxgen::CellCoding;
using waxgen::Frame;
using waxgen::Picture;
using waxgen::WaxFrame;

// Runs waxview as a separate program in a scratch directory and compares its exit status, messages
// and pictures with what the WAX input should give. Each test builds or generates a WAX file,
// supplies RAREDEV.PAL where pictures are to be drawn, runs the program and reads the results back
// from disk. Where torven defines the right answer, torven converts the same file first, kF1 being
// passed to its run, and pacview draws the resulting PAC file for comparison. Faulty input is made
// by building a sound file and then overwriting single fields at offsets found through CellOffset.
// Expected file names come from FrameName, and directory listings show that nothing else was left
// behind.
const std::string kF1 = "\033OP";

// Frame numbers are 1-based and padded to five digits, so stem LONG and frame 20 give
// LONG-00020.png. The buffer just holds the largest int: a dash, ten digits, the extension and the
// terminating null make 16 bytes.
std::string FrameName(const std::string& stem, int frameNumber) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%05d.png", frameNumber);
  return stem + suffix;
}

// Sorted because directory_iterator gives entries in no fixed order, while the callers compare
// whole lists. A directory that does not exist makes the iterator throw, which fails the test.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;  // hidden temporaries included
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads one signed coordinate of the hot spot, stored as four big-endian bytes; `at` is a byte
// offset, 0 or 4 here. The grab data must reach at + 4 bytes, so a caller checks its size first.
int32_t GrabField(const PngImage& image, size_t at) {
  return static_cast<int32_t>(LoadU32BigEndian(&image.grab[at]));
}

// Every pixel given by `colour`, 0 where it is transparent.
Picture Draw(int width, int height, const std::function<int(int, int)>& colour) {
  // Pixels are appended row by row from the top, so the one at (x, y) ends up at index y * width +
  // x, the order in which decoded pictures are compared.
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.pixels.push_back(static_cast<uint8_t>(colour(x, y)));
  return picture;
}

// The FMENDX of frame `frame` (0-based) of a SimpleWax file of up to 32 frames.
size_t CellOffset(const std::vector<uint8_t>& file, int frame) {
  // The FME records start where the tables end. The value read from byte 12 of a record is the
  // cell's position counted from the start of the file, so callers can use it directly as an index
  // into `file`.
  const int64_t fme = waxgen::layout::TablesEnd(1, 1) + frame * waxgen::layout::kFmeBytes;
  return static_cast<size_t>(LoadS32(&file[static_cast<size_t>(fme) + 12]));
}

// The order of runs matters: torven writes the PAC files, pacview turns their blocks into
// pictures, and waxview draws the frames straight from the WAX file. Since torven leaves out the
// frames it rejects, the k-th block belongs to the k-th accepted frame, not to frame k.
TEST(Waxview, FramesEqualTheBlocksTorvenWrites) {
  // The demo for its shared cells and rejected frames; a generated file for 2 PAC files and
  // frames of every kind and size up to 128.
  struct Case {
    const char* name;
    const char* stem;
    waxgen::WaxDescription wax;
  };
  for (const Case& c : {Case{"DEMO.WAX", "DEMO", waxgen::DemoWax()},
                        Case{"gen.wax", "gen", waxgen::GeneratedWax(48, 128, 16)}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<uint8_t> palette = waxgen::DemoPalette();
    dir.Write(c.name, waxgen::BuildWax(c.wax));
    dir.Write("RAREDEV.PAL", palette);
    auto result = RunProgram("torven", {c.name}, dir.path(), kF1);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    // The file is read back from disk to work out, with the conversion's own AcceptFrame, which
    // frames torven should have taken.
    const std::vector<uint8_t> waxBytes =
        files::ReadWhole((dir.path() / c.name).string(), wax::kReachableBytes);
    // The variable may share the namespace's name: a name looked up before :: skips variables, so
    // wax::ReadWax still finds the function.
    const wax::WaxContents wax = wax::ReadWax(waxBytes, c.name);

    // Holds 1-based frame numbers, as used in waxview's file names, in file order.
    std::vector<int32_t> accepted;
    for (size_t i = 0; i < wax.headers.fme.size(); ++i)
      if (convert::AcceptFrame(wax.headers.fme[i], wax.headers.cell[i]))
        accepted.push_back(static_cast<int32_t>(i + 1));
    // Both bounds keep the comparison meaningful: some frame must be converted, and some frame
    // must be rejected so that block positions and frame numbers drift apart.
    ASSERT_GT(accepted.size(), 0u);
    ASSERT_LT(accepted.size(), static_cast<size_t>(wax.frameCount));
    std::vector<std::string> pacs;
    // A PAC file takes 32 blocks. With 40 accepted frames, 40 / 32 + 1 = 2, so 1.PAC and 2.PAC are
    // passed to pacview.
    for (size_t file = 1; file <= accepted.size() / 32 + 1; ++file)
      pacs.push_back(std::to_string(file) + ".PAC");
    std::vector<std::string> args = {"--frames", "PAC"};
    args.insert(args.end(), pacs.begin(), pacs.end());
    result = RunProgram("pacview", args, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    result = RunProgram("waxview", {"--frames", "WAX", c.name}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    // waxview writes the rejected frames too, so the count is that of the whole file, and an extra
    // or leftover file would show here.
    EXPECT_EQ(NamesIn(dir.path() / "WAX").size(), static_cast<size_t>(wax.frameCount));

    for (size_t k = 0; k < accepted.size(); ++k) {
      const int32_t frameNumber = accepted[k];
      SCOPED_TRACE("frame " + std::to_string(frameNumber));
      char blockName[32];
      // Blocks are numbered from 1 within each PAC file: k = 31 is PAC/1-32.png and k = 32 is
      // PAC/2-01.png.
      std::snprintf(blockName, sizeof blockName, "PAC/%zu-%02zu.png", k / 32 + 1, k % 32 + 1);
      const PngImage block = ReadPng(dir, blockName);
      const PngImage frame = ReadPng(dir, "WAX/" + FrameName(c.stem, frameNumber));
      // The sizes are asserted first because the loop below reads the frame at (x - 1, y - 1) for
      // each block pixel.
      ASSERT_EQ(frame.width + 1, block.width);
      ASSERT_EQ(frame.height + 1, block.height);
      // The block's first row and column lie outside the frame; the rest is the frame.
      int wrong = 0;
      for (uint32_t y = 0; y < block.height; ++y)
        for (uint32_t x = 0; x < block.width; ++x) {
          // The test for 0 comes first because x and y are unsigned, and 0 - 1 would wrap to a
          // huge index.
          const uint8_t expected = (x == 0 || y == 0) ? 0 : frame.At(x - 1, y - 1);
          if (block.At(x, y) != expected) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
      ExpectFilePalette(frame, palette);
      // A single transparency entry of 0 makes colour 0 fully transparent; colours without an
      // entry are opaque.
      EXPECT_EQ(frame.transparency, (std::vector<uint8_t>{0}));
      // Both hot spots mark the same pixel of the sprite.
      ASSERT_EQ(frame.grab.size(), 8u);
      // Frame pixel (x, y) is block pixel (x + 1, y + 1), so the block's hot spot is larger by one
      // on each axis.
      EXPECT_EQ(GrabField(frame, 0), GrabField(block, 0) - 1);
      EXPECT_EQ(GrabField(frame, 4), GrabField(block, 4) - 1);
    }
  }
}

// The file of `frames` and, after them, a plain frame of `picture`: the builder keeps a cell to
// 32767 bytes, so a last 1 x 1 cell is widened by hand, its pixels column by column from the
// bottom up.
std::vector<uint8_t> WithLargePlainFrame(std::vector<WaxFrame> frames, const Picture& picture) {
  // The 1 x 1 cell is a placeholder that gets the builder to write the tables and a cell header;
  // its size and data are replaced below.
  frames.push_back(Frame(PatternPicture(1, 1), CellCoding::kPlain));
  std::vector<uint8_t> file = waxgen::BuildWax(waxgen::SimpleWax(frames));
  const size_t cell = CellOffset(file, static_cast<int>(frames.size()) - 1);
  // Cuts the file just after the cell header, dropping the placeholder's pixel, so the bytes
  // pushed below start where the cell's data belongs. This works only because the cell is the last
  // thing in the file.
  file.resize(cell + wax::layout::kCellDataAt);
  waxgen::PokeS32(file, cell + wax::layout::kSizeXAt, picture.width);
  waxgen::PokeS32(file, cell + wax::layout::kSizeYAt, picture.height);
  waxgen::PokeS32(file, cell + wax::layout::kDataSizeAt, picture.width * picture.height);
  // For a 300 x 180 picture the first byte pushed is pixel 179 * 300 = 53700, the bottom of column
  // 0, and the last is pixel 299, the top of the last column.
  for (int x = 0; x < picture.width; ++x)
    for (int y = picture.height - 1; y >= 0; --y)
      file.push_back(picture.pixels[static_cast<size_t>(y * picture.width + x)]);
  return file;
}

TEST(Waxview, FramesOfAnySizeComeOutWhole) {
  // Coded cells hold a large frame in their 32767 bytes when much of it is transparent; the solid
  // columns need literal runs of more than 127 pixels. A plain cell's byte count is the whole
  // product, which for 300 x 180 is negative in 16 bits.
  const Picture tall = Draw(300, 180, [](int x, int y) {
    // Columns 0 to 2 are solid from top to bottom, 180 pixels each. The drawn colour is 1 +
    // something % 255, so it lies in 1 to 255 and can't be mistaken for the transparent 0.
    const bool drawn = x < 3 || y == 0 || y == 179 || (x + y) % 37 == 0;
    return drawn ? 1 + (x * 7 + y) % 255 : 0;
  });
  const Picture wide = PatternPicture(1000, 10, 5);
  const std::vector<WaxFrame> frames = {
      Frame(tall, CellCoding::kCoded), Frame(wide, CellCoding::kCoded),
      Frame(wide, CellCoding::kPlain), Frame(PatternPicture(99, 99), CellCoding::kPlain),
      Frame(PatternPicture(100, 1), CellCoding::kPlain),
      // A frame of no pixels has nothing to write, and nothing is lost.
      Frame(PatternPicture(0, 4), CellCoding::kPlain)};
  const Picture plainTall = PatternPicture(300, 180, 9);
  ScratchDir dir;
  // WithLargePlainFrame appends plainTall after the six frames listed, which makes it frame 7.
  dir.Write("BIG.WAX", WithLargePlainFrame(frames, plainTall));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  const auto result = RunProgram("waxview", {"--frames", ".", "--opaque", "BIG.WAX"}, dir.path());
  // Skipping the empty frame is reported on standard error, yet the status stays 0, unlike a frame
  // that can't be decoded, which gives 2.
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "waxview: frame 6 not written: it has no pixels (0 x 4)\n");
  EXPECT_FALSE(fs::exists(dir.path() / FrameName("BIG", 6)));
  std::vector<Picture> written;
  // Stops one short of the end to leave out the empty frame, so `written` holds frames 1 to 5.
  for (size_t i = 0; i + 1 < frames.size(); ++i) written.push_back(frames[i].picture);
  for (size_t i = 0; i <= written.size(); ++i) {
    // The extra round, i = 5, stands for plainTall: its number is 7 because frame 6 has no file.
    const int frameNumber = i < written.size() ? static_cast<int>(i + 1) : 7;
    SCOPED_TRACE("frame " + std::to_string(frameNumber));
    const Picture& picture = i < written.size() ? written[i] : plainTall;
    const PngImage image = ReadPng(dir, FrameName("BIG", frameNumber));
    ASSERT_EQ(image.width, static_cast<uint32_t>(picture.width));
    ASSERT_EQ(image.height, static_cast<uint32_t>(picture.height));
    EXPECT_TRUE(image.pixels == picture.pixels);
    // --opaque leaves the transparency entry out, while the pixels themselves, zeros included,
    // stay as they were.
    EXPECT_FALSE(image.transparency.has_value());
    // Only a frame that fits DRAVIK's square has a place in it.
    EXPECT_EQ(image.grab.empty(), picture.width > 99 || picture.height > 99);
  }
}

// Frame 2 of three spoiled by `spoil` (given the file and the frame's cell offset).
struct FaultCase {
  const char* name;
  CellCoding coding;
  // Changes the file's bytes in place before they are written to disk.
  std::function<void(std::vector<uint8_t>&, size_t)> spoil;
  // Only the reason: the test puts it after "not written" for --frames and after "left empty" for
  // --png.
  const char* message;
};

// Each case damages the middle frame, so a run that stopped at the fault would miss frame 3. The
// DATASZE case stores 0x8000, which is -32768 when taken as 16 bits. The size cases change one
// side of a 6 x 6 frame, hence 5000 x 6 and 6 x -6 in the messages.
TEST(Waxview, FaultyFrameIsNamedAndTheOthersAreWritten) {
  const std::vector<FaultCase> cases = {
      {"coded DATASZE negative", CellCoding::kCoded,
       [](auto& f, size_t cell) { waxgen::PokeS32(f, cell + 12, 0x8000); },
       "Illegal function call while decoding frame 2"},
      {"coded column beyond the data", CellCoding::kCoded,
       [](auto& f, size_t cell) {
         // The entries at 24, 28 and 32 are successive column offsets. The two changed ones stay
         // in ascending order but lie thousands of bytes past the data of a 6 x 6 cell.
         waxgen::PokeS32(f, cell + 28, LoadS32(&f[cell + 24]) + 5000);
         waxgen::PokeS32(f, cell + 32, LoadS32(&f[cell + 24]) + 6000);
       },
       "Illegal function call while decoding frame 2"},
      {"size above 4096", CellCoding::kCoded,
       [](auto& f, size_t cell) { waxgen::PokeS32(f, cell, 5000); },
       "its size 5000 x 6 is outside 0 to 4096 a side"},
      {"negative size", CellCoding::kPlain,
       [](auto& f, size_t cell) { waxgen::PokeS32(f, cell + 4, -6); },
       "its size 6 x -6 is outside 0 to 4096 a side"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = waxgen::BuildWax(waxgen::SimpleWax(
        {Frame(PatternPicture(4, 5), c.coding), Frame(PatternPicture(6, 6), c.coding),
         Frame(PatternPicture(3, 2), c.coding)}));
    // CellOffset counts from 0, so 1 is frame 2.
    c.spoil(file, CellOffset(file, 1));
    ScratchDir dir;
    dir.Write("BAD.WAX", file);
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    auto result = RunProgram("waxview", {"--frames", "OUT", "BAD.WAX"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError,
              std::string("waxview: frame 2 not written: ") + c.message + "\n");
    // The exact list shows that the faulty frame leaves neither a partial picture nor a temporary
    // behind.
    EXPECT_EQ(NamesIn(dir.path() / "OUT"),
              (std::vector<std::string>{FrameName("BAD", 1), FrameName("BAD", 3)}));
    EXPECT_EQ(ReadPng(dir, "OUT/" + FrameName("BAD", 3)).pixels, PatternPicture(3, 2).pixels);

    // The same fault in a contact sheet costs only that frame's place: the sheet is still written,
    // but the status is 2 as well.
    result = RunProgram("waxview", {"--png", "SHEET.png", "BAD.WAX"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError,
              std::string("waxview: frame 2 left empty: ") + c.message + "\n");
    EXPECT_TRUE(fs::exists(dir.path() / "SHEET.png"));
  }
}

TEST(Waxview, TableShowsTheBrowsersFieldsAndTorvensVerdict) {
  std::vector<WaxFrame> frames = {Frame(PatternPicture(4, 5), CellCoding::kPlain),
                                  Frame(PatternPicture(3, 3), CellCoding::kCoded, 7),
                                  Frame(PatternPicture(120, 100), CellCoding::kPlain, -12),
                                  Frame(PatternPicture(2, 2), CellCoding::kPlain)};
  frames[1].fmeId2 = 123456789;  // over-wide for its column: the line goes on
  std::vector<uint8_t> file = waxgen::BuildWax(waxgen::SimpleWax(frames));
  waxgen::PokeS32(file, CellOffset(file, 3) + 4, 0xFFFF);  // the low half only: SIZEY -1
  ScratchDir dir;
  dir.Write("T.WAX", file);
  const auto result = RunProgram("waxview", {"T.WAX"}, dir.path());
  // Listing rejected frames is a normal result of the table, so the status is 0 even though three
  // of four are refused.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  const auto cell = [&](int frame) { return std::to_string(CellOffset(file, frame)); };
  // Builds an expected line from field texts that carry their own sign place, a space or a minus,
  // so " 4" and "-1" line up.
  auto row = [](std::vector<std::string> fields, const std::string& verdict) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      // Field i starts at column 10 * i - 1, or later if the text before it is too long; max keeps
      // resize from cutting that text. In row 2, " 123456789" starts at 19 and ends with its space
      // at 30, so FMENDX starts at 30 instead of 29 and SIZEX is back at 39. Field 0 is left out
      // because 10 * 0 - 1 would wrap.
      if (i > 0) line.resize(std::max(line.size(), 10 * i - 1), ' ');
      line += fields[i] + ' ';
    }
    // The verdict takes the place of a ninth field, at column 79.
    line.resize(std::max(line.size(), size_t{79}), ' ');
    return line + verdict + "\n";
  };
  // Row 4 still shows DATASZE 4, from the 2 x 2 frame as built, because only SIZEY was changed
  // afterwards. Row 3 shows that a negative FMEID1 is no ground for rejection, whereas the
  // positive one in row 2 is.
  EXPECT_EQ(result.standardOutput,
            "Frame#   FMEID1    FMEID2    FMENDX    SIZEX     SIZEY     COMP      DATASZE   "
            "torven\n" +
                row({" 1", " 0", " 0", " " + cell(0), " 4", " 5", " 0", " 20"}, "converts") +
                row({" 2", " 7", " 123456789", " " + cell(1), " 3", " 3", " 1", " 11"},
                    "rejects: FMEID1 is positive") +
                row({" 3", "-12", " 0", " " + cell(2), " 120", " 100", " 0", " 12000"},
                    "rejects: SIZEX is above 99, SIZEY is above 99") +
                row({" 4", " 0", " 0", " " + cell(3), " 2", "-1", " 0", " 4"},
                    "rejects: SIZEY is negative") +
                "4 frames: torven converts 1 and rejects 3\n");
}

TEST(Waxview, UnreadableOrUnusableFilesGiveTorvensMessages) {
  std::vector<uint8_t> negativeCount = waxgen::BuildWax(waxgen::SimpleWax({}));
  // Overwrites the frame count, which sits at byte 8 of the file.
  waxgen::PokeS32(negativeCount, 8, -1);
  ScratchDir dir;
  dir.Write("NEG.WAX", negativeCount);
  dir.Write("OK.WAX",
            waxgen::BuildWax(waxgen::SimpleWax({Frame(PatternPicture(2, 2), CellCoding::kPlain)})));
  fs::create_directory(dir.path() / "DIR.WAX");
  // Never opened: a FIFO with no writer would hold the run.
  ASSERT_EQ(mkfifo((dir.path() / "FIFO.WAX").c_str(), 0600), 0);
  // The link points at itself, so following it can't end at a file.
  fs::create_symlink("LOOP.WAX", dir.path() / "LOOP.WAX");
  // A palette beside a WAX file in another directory, found in any letter case, is named.
  fs::create_directory(dir.path() / "sub");
  dir.Write("sub/OK.WAX", dir.Read("OK.WAX"));
  dir.Write("sub/raredev.pal", waxgen::DemoPalette());
  // Has no final newline because one case ends the message here and another continues it with the
  // --palette advice.
  const std::string paletteHint =
      "waxview: the pictures take their palette from RAREDEV.PAL in the working\n"
      "         directory, or from --palette FILE";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // SUB/ok.wax is given in another letter case than on disk, and the advice names the palette as
  // it is really spelled, sub/raredev.pal. A missing file named by --palette gets no hint, since
  // the user has already chosen one.
  for (const Case& c : std::vector<Case>{
           {{"MISSING.WAX"}, 1, "waxview: MISSING.WAX does not exist\n"},
           {{"DIR.WAX"}, 1, "waxview: DIR.WAX is not a regular file\n"},
           {{"FIFO.WAX"}, 1, "waxview: FIFO.WAX is not a regular file\n"},
           {{"LOOP.WAX"}, 1, "waxview: LOOP.WAX leads through a loop of symbolic links\n"},
           {{"NEG.WAX"},
            2,
            "waxview: NEG.WAX cannot be used: its frame count -1 is below 0\n"
            "waxview: is NEG.WAX a WAX file?\n"},
           {{"--frames", "OUT", "OK.WAX"},
            1,
            "waxview: RAREDEV.PAL does not exist\n" + paletteHint + "\n"},
           {{"--png", "OUT.png", "SUB/ok.wax"},
            1,
            "waxview: RAREDEV.PAL does not exist\n" + paletteHint +
                "; --palette sub/raredev.pal takes the\n         one beside the WAX file\n"},
           {{"--png", "OUT.png", "--palette", "NOPE.PAL", "OK.WAX"},
            1,
            "waxview: --palette NOPE.PAL does not exist\n"},
       }) {
    const auto result = RunProgram("waxview", c.args, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << c.args.back();
    EXPECT_EQ(result.standardError, c.message);
  }
  // No OUT directory and no OUT.png: the failed runs created nothing in the working directory.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"DIR.WAX", "FIFO.WAX", "LOOP.WAX", "NEG.WAX",
                                                   "OK.WAX", "sub"}));
}

// waxview is started through a helper program that sets up its standard output; what follows "--"
// is the command to run. The reader-gone case also shows that waxview reports the broken pipe and
// exits with 2 instead of being ended by SIGPIPE.
TEST(Waxview, ATableThatCannotBeWrittenIsTold) {
  ScratchDir dir;
  dir.Write("T.WAX",
            waxgen::BuildWax(waxgen::SimpleWax({Frame(PatternPicture(2, 2), CellCoding::kPlain)})));
  struct Case {
    std::string stdoutIs;
    // The system's own text for the failed write, which waxview appends to its message.
    std::string reason;
  };
  for (const Case& c : {Case{"full", "No space left on device"},
                        {"closed", "Bad file descriptor"},
                        {"reader-gone", "Broken pipe"}}) {
    const auto result = RunProgram(
        TORVEN_RESTRICTED_RUN,
        {"--stdout", c.stdoutIs, "--", ProgramPath("waxview").string(), "T.WAX"}, dir.path());
    EXPECT_EQ(result.exitStatus, 2) << c.stdoutIs;
    EXPECT_EQ(result.standardError,
              "waxview: standard output cannot be written: " + c.reason + "\n")
        << c.stdoutIs;
  }
}

TEST(Waxview, AContactSheetTooLargeNamesTheScaleThatFits) {
  // The hint is the largest scale that works, not just a smaller one: for 100 frames even 8, one
  // step above, is refused and 7 is offered. The option is given in both spellings, --scale=16 and
  // --scale 8, and an empty list leaves the default scale.
  struct Case {
    std::string frames;
    std::vector<std::string> scale;
    std::string hint;
  };
  for (const Case& c : {Case{"100", {"--scale=16"}, "--scale 7 would fit"},
                        {"100", {"--scale", "8"}, "--scale 7 would fit"},
                        {"2000", {}, "--scale 1 would fit"}}) {
    ScratchDir dir;
    ASSERT_EQ(
        RunProgram("waxgen", {"generate", c.frames, "4", "1", "G.WAX"}, dir.path()).exitStatus, 0);
    // Drawing a sheet needs a palette in the working directory; without one the run would not get
    // as far as a status of 2.
    ASSERT_EQ(RunProgram("waxgen", {"palette", "RAREDEV.PAL"}, dir.path()).exitStatus, 0);
    std::vector<std::string> args{"--png", "S.png"};
    args.insert(args.end(), c.scale.begin(), c.scale.end());
    args.push_back("G.WAX");
    const auto result = RunProgram("waxview", args, dir.path());
    EXPECT_EQ(result.exitStatus, 2) << c.frames;
    // Searched for rather than compared whole, since the message has more text before this part.
    EXPECT_NE(result.standardError.find("no contact sheet drawn: " + c.hint + "\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_FALSE(fs::exists(dir.path() / "S.png")) << c.frames;
  }
}

TEST(Waxview, ExistingFilesAreNotReplaced) {
  ScratchDir dir;
  dir.Write("A.WAX",
            waxgen::BuildWax(waxgen::SimpleWax({Frame(PatternPicture(2, 2), CellCoding::kPlain),
                                                Frame(PatternPicture(3, 3), CellCoding::kCoded)})));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  // Stands in the way of the second frame only, so the final listing can show that the first one
  // was not written either.
  dir.Write(FrameName("A", 2), {'o', 'l', 'd'});
  dir.Write("SHEET.png", {'k', 'e', 'e', 'p'});
  auto result = RunProgram("waxview", {"--frames", ".", "A.WAX"}, dir.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.standardError,
            "waxview: ./" + FrameName("A", 2) + " exists already; not replaced\n");
  result = RunProgram("waxview", {"--png", "SHEET.png", "A.WAX"}, dir.path());
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.standardError, "waxview: SHEET.png exists already; not replaced\n");
  // The bytes are compared because a file replaced under the same name would still pass the check
  // on names.
  EXPECT_EQ(dir.Read(FrameName("A", 2)), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Read("SHEET.png"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // Nothing is written beside the file that exists.
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"A-00002.png", "A.WAX", "RAREDEV.PAL", "SHEET.png"}));
}

// 6000 frames keep waxview busy long enough to be interrupted part way. The input is built once
// and linked into each case's own directory, where the link's name gives the pictures their LONG
// stem.
TEST(Waxview, StopSignalLeavesOnlyWholePictures) {
  ScratchDir shared;
  shared.Write("LONG.WAX", waxgen::BuildWax(waxgen::GeneratedWax(6000, 99, 7)));
  // Without unnamed files the pictures are written under named temporaries, which a stop must
  // remove.
  struct Case {
    int signal;
    bool unnamed;
  };
  for (const Case& c : {Case{SIGINT, true}, Case{SIGTERM, false}}) {
    SCOPED_TRACE(c.signal);
    ScratchDir dir;
    fs::create_symlink(shared.path() / "LONG.WAX", dir.path() / "LONG.WAX");
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    std::vector<std::string> args = {"--", ProgramPath("waxview").string(), "--frames", "out",
                                     "LONG.WAX"};
    // Goes to the front because it is an option of the helper program and must stand before "--";
    // behind it, waxview would receive it.
    if (!c.unnamed) args.insert(args.begin(), "--no-unnamed-files");
    Child waxview(TORVEN_RESTRICTED_RUN, args, dir.path(), "");
    const double deadline = NowSeconds() + 20;
    // Waits until frame 20 is there, so the signal arrives while pictures are being written. If
    // the deadline passes first, the signal is sent anyway and the count below fails instead of
    // the test hanging.
    while (!fs::exists(dir.path() / "out" / FrameName("LONG", 20)) && NowSeconds() < deadline) {
    }
    waxview.Signal(c.signal);
    const auto result = waxview.Wait(20);
    // The usual status for a program ended by a signal: 130 for SIGINT and 143 for SIGTERM.
    EXPECT_EQ(result.exitStatus, 128 + c.signal) << result.standardError;
    const std::vector<std::string> names = NamesIn(dir.path() / "out");
    EXPECT_GE(names.size(), 20u);
    // Fewer than all the frames proves that the signal cut the work short rather than arriving
    // after it was done.
    EXPECT_LT(names.size(), 6000u);
    for (const std::string& name : names) {
      // rfind with position 0 matches only at the start, so a temporary with some other beginning
      // to its name fails here.
      ASSERT_EQ(name.rfind("LONG-", 0), 0u) << name;
      ReadPng(dir, "out/" + name);  // throws for a picture cut short
    }
  }
}

TEST(Waxview, ContactSheetIsPacviewsSheetOfTorvensFile) {
  ScratchDir dir;
  // 20 frames fit the 32 blocks of one PAC file even if all are accepted, so pacview needs only
  // 1.PAC.
  dir.Write("S.WAX", waxgen::BuildWax(waxgen::GeneratedWax(20, 99, 3)));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  auto result = RunProgram("torven", {"S.WAX"}, dir.path(), kF1);
  ASSERT_EQ(result.exitStatus, 0);
  result = RunProgram("pacview", {"--png", "PAC.png", "--scale", "1", "1.PAC"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  // Both programs get the same explicit scale, so the sheets can be compared pixel by pixel,
  // layout included.
  result = RunProgram("waxview", {"--png", "WAX.png", "--scale", "1", "S.WAX"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const PngImage pac = ReadPng(dir, "PAC.png");
  const PngImage wax = ReadPng(dir, "WAX.png");
  EXPECT_EQ(wax.width, pac.width);
  EXPECT_EQ(wax.height, pac.height);
  EXPECT_TRUE(wax.pixels == pac.pixels);
  EXPECT_EQ(wax.transparency, pac.transparency);
}

}  // namespace
}  // namespace torven::waxview
