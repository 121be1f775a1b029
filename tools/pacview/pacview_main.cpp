// pacview: checks PAC files against themselves, draws their contact sheet, extracts their frames.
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
#include "common/tool_files.h"
#include "files/files.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "pacview/pac_pictures.h"
#include "pacview/pac_table.h"

namespace torven::pacview {
namespace {

constexpr int kMaxScale = 16;
constexpr size_t kQuietFrames = 32;

constexpr char kProgram[] = "pacview";
constexpr char kUsage[] =
    "usage: pacview [--opaque] FILE.PAC...\n"
    "       pacview --png OUT.png [--scale K] [--opaque] FILE.PAC\n"
    "       pacview --frames DIR [--opaque] FILE.PAC...\n"
    "       pacview --help | -h | --version\n";
// Written after kUsage and a blank line.
constexpr char kHelp[] =
    "Checks PAC files against themselves: a table per file of its records, their\n"
    "placement and W, and whether the file is sound. Draws a file's contact sheet,\n"
    "or takes its frames out as pictures.\n"
    "\n"
    "  --png OUT.png   draw the file's contact sheet into the new file OUT.png\n"
    "  --scale K       repeat each pixel of the sheet K times (1 to 16, default 2)\n"
    "  --frames DIR    write each record's block as DIR/<name>-<slot>.png; DIR is\n"
    "                  made when missing\n"
    "  --opaque        keep colour 0 opaque; it is transparent otherwise\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "A value may also follow its option after an equals sign: --png=OUT.png.\n"
    "Existing files are never replaced. A file that cannot be read or is not sound\n"
    "is told and the next one is still checked; the run ends with the highest\n"
    "status of what it met.\n";

// The flag at the end of an entry is true for the options that take a value.
constexpr tools::KnownOption kOptions[] = {{"--png", 0, true},   {"--frames", 0, true},
                                           {"--scale", 0, true}, {"--opaque", 0, false},
                                           tools::kHelpEntry,    tools::kVersionEntry};
constexpr tools::ToolInterface kInterface{kProgram, kUsage, kHelp, kOptions};

using Mode = tools::PictureMode;

struct Options {
  tools::PictureOptions pictures;
  std::vector<std::string> files;
};

void Say(const std::string& line) {
  tools::Say(kProgram, line);
}

// Runs before any file is opened, so a wrong line ends the run with nothing read or written. What
// it lets through is relied on later: at least one file, and exactly one for the sheet.
Options TakeOptions(const tools::GivenCommandLine& line) {
  Options options;
  options.pictures = tools::TakePictureOptions(line, kMaxScale);
  options.files = line.operands;
  if (options.files.empty()) throw Fault(FaultKind::kUsage, "no PAC file given");
  // The sheet has a single output name, whereas tables and frames can be made for many files.
  if (options.pictures.mode == Mode::kSheet && options.files.size() != 1)
    throw Fault(FaultKind::kUsage, "--png takes one PAC file");
  return options;
}

// The whole file. Throws Fault kCannotRead when it cannot be read, kUnsound when it is longer than
// any PAC file. Never waits for a writer, and never holds more than the largest PAC file.
std::vector<uint8_t> LoadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  // One byte more than the largest PAC file tells a larger file without reading it all.
  if (const auto problem = files::TryReadWhole(name, pac::LargestPacFileBytes() + 1, bytes))
    throw Fault(FaultKind::kCannotRead, files::InputProblemText(name, *problem));
  if (bytes.size() > pac::LargestPacFileBytes()) {
    throw Fault(FaultKind::kUnsound, name + ": not a PAC file: longer than the largest one (" +
                                         std::to_string(pac::LargestPacFileBytes()) + " bytes)");
  }
  return bytes;
}

// The file, or nothing after saying why it cannot be checked and noting that in `status`.
std::optional<std::vector<uint8_t>> LoadFileOrSay(const std::string& name,
                                                  tools::WorstStatus& status) {
  try {
    return LoadFile(name);
  } catch (const Fault& fault) {
    // Only faults that concern this one input are absorbed. Any other kind, such as a stop, must
    // still end the run.
    if (fault.kind != FaultKind::kCannotRead && fault.kind != FaultKind::kUnsound) throw;
    Say(fault.Text());
    status.Note(fault.kind);
  }
  // Reached only after the fault was told and noted, so callers just skip the file.
  return std::nullopt;
}

// Tells the first problem only and does nothing for a sound file. It leaves the status alone: the
// caller notes or throws kUnsound.
void SayUnsound(const std::string& name, const pac::PacContents& contents) {
  if (const pac::PacIssue* problem = pac::FirstProblem(contents))
    Say(name + ": unsound: " + DescribeIssue(*problem));
}

// Goes through the files one by one, keeping the worst status, so one bad file does not keep the
// next from being checked.
int Check(const Options& options) {
  tools::WorstStatus status;
  for (const std::string& name : options.files) {
    // Looked at between files, so a stop takes effect before the next one is loaded.
    ThrowIfStopped();
    const auto bytes = LoadFileOrSay(name, status);
    if (!bytes) continue;
    const pac::PacContents contents = pac::ReadPac(*bytes);
    // The table is printed for unsound files too, since its check column shows where the trouble
    // lies. A fault from this write is not caught here and ends the run.
    WriteStandardOutput(FormatPacTable(name, contents), FaultKind::kCannotWrite);
    if (pac::FirstProblem(contents) != nullptr) {
      SayUnsound(name, contents);
      status.Note(FaultKind::kUnsound);
    }
  }
  return status.Value();
}

// Works on one file, so faults are not collected as in Check: they are thrown and end the run.
int Sheet(const Options& options) {
  // TakeOptions has made sure that there is exactly one file.
  const std::string& name = options.files.front();
  const std::vector<uint8_t> bytes = LoadFile(name);
  const pac::PacContents contents = pac::ReadPac(bytes);
  // Tested before publishing, so an unsound file leaves no output. SayUnsound gives the reason on
  // its own line first, then the Fault adds the outcome and sets the exit status.
  if (pac::FirstProblem(contents) != nullptr) {
    SayUnsound(name, contents);
    throw Fault(FaultKind::kUnsound, "no contact sheet drawn");
  }
  tools::PublishNewFile(options.pictures.output,
                        tools::EncodeIndexedPng(BuildContactSheet(contents, options.pictures.scale,
                                                                  options.pictures.opaque)));
  return 0;
}

// One input between the two passes of Frames: loaded and counted in the first, written out in the
// second.
struct FramesInput {
  std::string name;
  std::optional<std::vector<uint8_t>> bytes;  // none after a fault, said when it was loaded
  pac::PacContents contents;
  size_t frames =
      0;  // the frames to write: the records before the fault, when the palette is known
};

// Loads and counts all inputs first, because the progress line needs the total before the first
// frame is written; this keeps every input in memory until the end. The directory is made before
// that, so a DIR that cannot be used fails before any file is read.
int Frames(const Options& options) {
  const std::string& dir = options.pictures.output;
  tools::MakeOutputDirectory(dir);

  tools::WorstStatus status;
  std::vector<FramesInput> inputs;
  size_t total = 0;
  for (const std::string& name : options.files) {
    // The reference holds for this turn only: the next emplace_back may move the elements.
    FramesInput& in = inputs.emplace_back();
    in.name = name;
    in.bytes = LoadFileOrSay(name, status);
    if (!in.bytes) continue;
    in.contents = pac::ReadPac(*in.bytes);
    // An unsound file still gives the frames ahead of its fault: with the fault in record 4,
    // records 1 to 3 are written. Without a palette no picture can be coloured, so the count is 0.
    in.frames = in.contents.palette.empty() ? 0 : pac::RecordsBeforeFault(in.contents);
    total += in.frames;
  }

  tools::ProgressLine progress(total, kQuietFrames);
  for (const FramesInput& in : inputs) {
    // Its message and status were dealt with in the first pass.
    if (!in.bytes) continue;
    // The stem drops the directory, so a/X.PAC and b/X.PAC lead to the same output names; the
    // second one then meets the first one's pictures and is refused.
    const std::string stem = tools::FileStem(in.name, ".PAC");
    // All names of this input are tried before its first picture is written, so one existing
    // picture keeps the whole set from being started. The Fault ends the run, and frames of
    // earlier inputs stay.
    for (size_t i = 0; i < in.frames; ++i)
      tools::RefuseExisting(tools::FramePath(dir, stem, in.contents.records[i].slot, 2));
    // A stop or a failed write ends the run from inside PublishNewFile, leaving the frames already
    // published in place.
    for (size_t i = 0; i < in.frames; ++i) {
      const pac::PacFrameRecord& record = in.contents.records[i];
      tools::PublishNewFile(
          tools::FramePath(dir, stem, record.slot, 2),
          tools::EncodeIndexedPng(BuildFramePicture(in.contents, record, options.pictures.opaque)));
      progress.Step();
    }
    if (pac::FirstProblem(in.contents) != nullptr) {
      // Must come before the messages, or they would be joined to the end of the progress line.
      progress.Break();
      SayUnsound(in.name, in.contents);
      // Explains why records that were read gave no pictures. When there are none before the
      // fault, the message above says enough.
      if (in.contents.palette.empty() && pac::RecordsBeforeFault(in.contents) > 0)
        Say(in.name + ": no frames written: the palette cannot be found");
      status.Note(FaultKind::kUnsound);
    }
  }
  return status.Value();
}

int RunOn(const Options& options) {
  switch (options.pictures.mode) {
    case Mode::kNone:
      return Check(options);
    case Mode::kSheet:
      return Sheet(options);
    case Mode::kFrames:
      return Frames(options);
  }
  // The switch returns for each mode it names, so this serves only a value outside them.
  return Check(options);
}

}  // namespace
}  // namespace torven::pacview

int main(int argc, char** argv) {
  using namespace torven::pacview;
  // The two pointers are a range that leaves out the program's name. RunTool passes the result of
  // TakeOptions on to RunOn.
  return torven::tools::RunTool(kInterface, {argv + 1, argv + argc}, TakeOptions, RunOn);
}
