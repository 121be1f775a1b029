// waxview: the header table of a WAX file, its frames as indexed PNG files of their own size, and
// a contact sheet of them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "common/indexed_png.h"
#include "common/options.h"
#include "common/progress_line.h"
#include "common/run_tool.h"
#include "common/sheet_layout.h"
#include "common/tool_files.h"
#include "files/files.h"
#include "files/palette_file.h"
#include "wax/wax_reading.h"
#include "wax/whole_frame.h"
#include "waxview/frame_pictures.h"
#include "waxview/header_table.h"

namespace torven::waxview {
namespace {

constexpr int kMaxScale = 16;
// 2 to the power 26, or 67108864 pixels, counted after scaling.
constexpr int64_t kMaxSheetPixels = int64_t{1} << 26;
constexpr size_t kQuietFrames = 32;

constexpr char kProgram[] = "waxview";
constexpr char kUsage[] =
    "usage: waxview FILE.WAX\n"
    "       waxview --frames DIR [--opaque] [--palette FILE] FILE.WAX\n"
    "       waxview --png OUT.png [--scale K] [--opaque] [--palette FILE] FILE.WAX\n"
    "       waxview --help | -h | --version\n";
// Written after kUsage and a blank line.
constexpr char kHelp[] =
    "Shows the frame headers of a WAX file in the browser's columns and whether\n"
    "torven converts each frame; takes out every frame, whatever its size, as an\n"
    "indexed PNG file, or draws a contact sheet of them.\n"
    "\n"
    "  --frames DIR    write each frame as DIR/<name>-<frame>.png; DIR is made\n"
    "                  when missing\n"
    "  --png OUT.png   draw a contact sheet of every frame into the new file OUT.png\n"
    "  --scale K       repeat each pixel of the sheet K times (1 to 16, default 2)\n"
    "  --palette FILE  the palette of the pictures (default: RAREDEV.PAL in the\n"
    "                  working directory)\n"
    "  --opaque        keep colour 0 opaque; it is transparent otherwise\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "A value may also follow its option after an equals sign: --png=OUT.png.\n"
    "Existing files are never replaced. A frame that cannot be taken out is told\n"
    "and the others are still written; the run then ends with status 2.\n";

constexpr tools::KnownOption kOptions[] = {
    {"--frames", 0, true},  {"--png", 0, true}, {"--scale", 0, true}, {"--palette", 0, true},
    {"--opaque", 0, false}, tools::kHelpEntry,  tools::kVersionEntry};
constexpr tools::ToolInterface kInterface{kProgram, kUsage, kHelp, kOptions};

using Mode = tools::PictureMode;

// Filled by TakeOptions, which lets it through only with exactly one name in files; the code below
// relies on that when it calls files.front().
struct Options {
  tools::PictureOptions pictures;
  std::string palette{files::kPaletteFileName};
  bool paletteGiven = false;  // by --palette
  std::vector<std::string> files;
};

void Say(const std::string& line) {
  tools::Say(kProgram, line);
}

[[noreturn]] void WrongLine(const std::string& problem) {
  throw Fault(FaultKind::kUsage, problem);
}

// Checks the options against each other before any file is touched. A mode of kNone means the text
// table, which has no pixels to colour, so the options that only affect pictures are refused
// there.
Options TakeOptions(const tools::GivenCommandLine& line) {
  Options options;
  options.pictures = tools::TakePictureOptions(line, kMaxScale);
  if (options.pictures.opaque && options.pictures.mode == Mode::kNone)
    WrongLine("--opaque needs --png or --frames");
  if (const std::string* palette = line.Value("--palette")) {
    if (options.pictures.mode == Mode::kNone) WrongLine("--palette needs --png or --frames");
    options.palette = *palette;
    options.paletteGiven = true;
  }
  options.files = line.operands;
  if (options.files.empty()) WrongLine("no WAX file given");
  if (options.files.size() > 1) WrongLine("one WAX file at a time");
  return options;
}

// Throws Fault kCannotRead when the file named on the line cannot be used (never opened, so a
// FIFO cannot block).
void RequireInput(const std::string& name) {
  if (const std::optional<files::InputProblem> problem = files::FindInput(name))
    throw Fault(FaultKind::kCannotRead, files::InputProblemText(name, *problem));
}

// Throws Fault kCannotRead when the palette cannot be used (never opened, as RequireInput). Without
// --palette the hint says where the palette is looked for, and names the one beside the WAX file.
void RequirePalette(const Options& options) {
  const std::optional<files::InputProblem> problem = files::FindInput(options.palette);
  if (!problem) return;
  const std::string unusable = files::InputProblemText(options.palette, *problem);
  // A palette named by the user gets a plain message, since a hint about the default place would
  // not help.
  if (options.paletteGiven) throw Fault(FaultKind::kCannotRead, "--palette " + unusable);
  std::string hint = "the pictures take their palette from " +
                     std::string(files::kPaletteFileName) +
                     " in the working directory, or from --palette FILE";
  // Only a missing default palette leads to this suggestion; one that is there but cannot be used
  // gets the general hint alone.
  if (problem->fault == files::InputFault::kMissing) {
    if (const std::optional<std::string> beside = files::PaletteBesideWax(options.files.front()))
      hint += "; --palette " + *beside + " takes the one beside the WAX file";
  }
  throw Fault::WithHint(FaultKind::kCannotRead, unusable, hint);
}

// A frame that cannot be taken out: its fault is said and noted, and the run goes on.
bool FrameSurvives(const Fault& fault) {
  // Only faults that belong to a single frame pass. The callers rethrow any other kind, such as a
  // failure to write, because it would not be cured by moving on to the next frame.
  return fault.kind == FaultKind::kRunTime || fault.kind == FaultKind::kUnusableWax;
}

// The progress line, ended before each message so that the message stands on a line of its own.
class Progress {
 public:
  explicit Progress(size_t total) : line_(total, kQuietFrames) {}
  void Step() { line_.Step(); }
  void Say(const std::string& line) {
    line_.Break();
    waxview::Say(line);
  }

 private:
  tools::ProgressLine line_;
};

// Both passes of WriteFrames build their names here, so the path checked for an existing file is
// the path later written.
std::string FramePath(const std::string& dir, const std::string& stem, int32_t frameNumber) {
  return tools::FramePath(dir, stem, frameNumber, 5);
}

// The place of frame number `frameNumber` (1 up) in FMEHEADER.
size_t Row(int32_t frameNumber) {
  return static_cast<size_t>(frameNumber - 1);
}

// Works in two passes over the same rows. The first decodes nothing: it counts the frames expected
// to give a file and refuses the run if one of their names is taken. The second decodes and writes
// one frame at a time, so only one decoded picture is held at once.
int WriteFrames(const Options& options, std::span<const uint8_t> waxBytes,
                const wax::WaxContents& wax, const std::vector<uint8_t>& palette) {
  const std::string& dir = options.pictures.output;
  tools::MakeOutputDirectory(dir);
  const std::string stem = tools::FileStem(options.files.front(), ".WAX");
  const int32_t rows = wax::FrameRows(wax.headers, wax.frameCount);
  size_t total = 0;
  for (int32_t i = 1; i <= rows; ++i) {
    const wax::CELLREC& cell = wax.headers.cell[Row(i)];
    // Frames with a size problem or an empty side are not expected to give a file, so they neither
    // count towards the progress total nor have their names checked.
    if (!wax::SizeProblem(cell).empty() || cell.SIZEX == 0 || cell.SIZEY == 0) continue;
    ++total;
    // Nothing is written beside a file that would have been replaced.
    tools::RefuseExisting(FramePath(dir, stem, i));
  }

  tools::WorstStatus status;
  Progress progress(total);
  for (int32_t i = 1; i <= rows; ++i) {
    // Tested between frames; the files published before a stop stay in the directory.
    ThrowIfStopped();
    const wax::CELLREC& cell = wax.headers.cell[Row(i)];
    const std::string notWritten = "frame " + std::to_string(i) + " not written: ";
    wax::WholeFrame frame;
    try {
      frame = wax::DecodeWholeFrame(waxBytes, wax.headers.fme[Row(i)], cell, i);
    } catch (const Fault& fault) {
      // A bare throw passes the original fault on unchanged.
      if (!FrameSurvives(fault)) throw;
      progress.Say(notWritten + fault.Text());
      status.Note(fault.kind);
      continue;
    }
    // Unlike a failed decode, this notes no fault, so a frame without pixels does not change the
    // exit status.
    if (frame.width == 0 || frame.height == 0) {
      // Nothing is lost: the frame has no pixels to show.
      progress.Say(notWritten + "it has no pixels (" + std::to_string(cell.SIZEX) + " x " +
                   std::to_string(cell.SIZEY) + ")");
      continue;
    }
    // The PNG is encoded in full before PublishNewFile is called, so a failure while encoding
    // leaves no file for this frame.
    tools::PublishNewFile(FramePath(dir, stem, i), tools::EncodeIndexedPng(BuildFramePicture(
                                                       frame, palette, options.pictures.opaque)));
    progress.Step();
  }
  return status.Value();
}

// Checks the sheet's size and the output name before decoding anything, then gathers one block for
// each row and writes a single picture at the end. Unlike WriteFrames, it holds the blocks of all
// the frames in memory together.
int WriteSheet(const Options& options, std::span<const uint8_t> waxBytes,
               const wax::WaxContents& wax, const std::vector<uint8_t>& palette) {
  const int32_t rows = wax::FrameRows(wax.headers, wax.frameCount);
  // Widened to 64 bits before multiplying, so the size test below works on the true product.
  const int64_t width = int64_t{tools::SheetWidth(rows)} * options.pictures.scale;
  const int64_t height = int64_t{tools::SheetHeight(rows)} * options.pictures.scale;
  if (width * height > kMaxSheetPixels) {
    // The largest scale whose sheet fits, if any does.
    const int64_t unscaled = int64_t{tools::SheetWidth(rows)} * tools::SheetHeight(rows);
    // The scale counts twice, once for each side. With 5000000 unscaled pixels, scale 4 gives
    // 80000000, which is too many; the search starts at 3, finds 45000000 and suggests --scale 3.
    // When the scale asked for is 1, the search starts at 0 and reports that no scale fits.
    int fits = options.pictures.scale - 1;
    while (fits >= 1 && unscaled * fits * fits > kMaxSheetPixels) --fits;
    const std::string hint = fits >= 1 ? "--scale " + std::to_string(fits) + " would fit"
                                       : "no scale fits; --frames takes the frames out one by one";
    throw Fault(FaultKind::kCannotWrite,
                "the contact sheet of " + std::to_string(rows) + " frames would be " +
                    std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
                    std::to_string(kMaxSheetPixels) + "; no contact sheet drawn: " + hint);
  }
  // Refused here so that a taken name costs no decoding.
  tools::RefuseExisting(options.pictures.output);

  tools::WorstStatus status;
  std::vector<SheetBlock> blocks;
  for (int32_t i = 1; i <= rows; ++i) {
    ThrowIfStopped();
    const auto number = static_cast<int16_t>(i);
    try {
      const wax::WholeFrame frame =
          wax::DecodeWholeFrame(waxBytes, wax.headers.fme[Row(i)], wax.headers.cell[Row(i)], i);
      blocks.push_back(MakeSheetBlock(number, frame, true));
    } catch (const Fault& fault) {
      if (!FrameSurvives(fault)) throw;
      Say("frame " + std::to_string(i) + " left empty: " + fault.Text());
      // A failed frame still adds a block, which keeps its numbered square on the sheet and the
      // later frames in their places.
      blocks.push_back(MakeSheetBlock(number, {}, false));
      status.Note(fault.kind);
    }
  }
  // Reached even when some frames failed: the sheet is written with their squares empty, and the
  // returned status tells of the faults.
  tools::PublishNewFile(options.pictures.output,
                        tools::EncodeIndexedPng(BuildSheet(blocks, palette, options.pictures.scale,
                                                           options.pictures.opaque)));
  return status.Value();
}

// Checks the inputs before reading the WAX file, then sends the parsed contents to one of three
// outputs. The returned value is the exit status: 0 for the table, or the worst fault noted while
// making pictures.
int RunOn(const Options& options) {
  const std::string& waxFileName = options.files.front();
  RequireInput(waxFileName);
  std::vector<uint8_t> palette;
  // The table needs no palette, so a plain run works where none can be found.
  if (options.pictures.mode != Mode::kNone) {
    RequirePalette(options);
    palette = files::LoadPalette(options.palette);
  }
  // Read once: the table and every frame see the same bytes.
  const std::vector<uint8_t> waxBytes = files::ReadWhole(waxFileName, wax::kWholeFrameReach);
  const wax::WaxContents wax = wax::ReadWax(waxBytes, waxFileName);
  switch (options.pictures.mode) {
    case Mode::kNone:
      // Leaves the switch for the table below; the two picture modes return from inside it.
      break;
    case Mode::kFrames:
      return WriteFrames(options, waxBytes, wax, palette);
    case Mode::kSheet:
      return WriteSheet(options, waxBytes, wax, palette);
  }
  WriteStandardOutput(FormatHeaderTable(wax), FaultKind::kCannotWrite);
  return 0;
}

}  // namespace
}  // namespace torven::waxview

int main(int argc, char** argv) {
  using namespace torven::waxview;
  // Skips argv[0], so the option parser sees only what follows the program's name.
  return torven::tools::RunTool(kInterface, {argv + 1, argv + argc}, TakeOptions, RunOn);
}
