// pacview: checks PAC files against themselves, draws their contact sheet, extracts their frames.
// Exit status: 0 every file sound, 1 a file unsound, 2 a file unreadable, an output not written or
// a usage error, 128 + the signal when a stop signal ended it.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/stop.h"
#include "common/indexed_png.h"
#include "common/options.h"
#include "common/progress_line.h"
#include "common/tool_files.h"
#include "files/files.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "pacview/pac_pictures.h"
#include "pacview/pac_table.h"

namespace torven::pacview {
namespace {

constexpr int kSound = 0;
constexpr int kUnsound = 1;
constexpr int kNotDone = 2;  // an input that cannot be read, an output that cannot be written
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
    "Existing files are never replaced.\n"
    "\n"
    "Exit status:\n"
    "  0  every file is sound\n"
    "  1  a file is not sound, or this text cannot be written\n"
    "  2  a file cannot be read, an output exists or cannot be written, or a usage\n"
    "     error\n"
    "  128 + the signal  stopped by a signal (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)\n"
    "\n"
    "More in pacview(1).\n";
constexpr tools::KnownOption kOptions[] = {{"--png", 0, true},   {"--frames", 0, true},
                                           {"--scale", 0, true}, {"--opaque", 0, false},
                                           tools::kHelpEntry,    tools::kVersionEntry};
constexpr tools::ToolInterface kInterface{kProgram, kUsage, kHelp, "pacview " TORVEN_VERSION,
                                          kOptions};

using Mode = tools::PictureMode;

struct Options {
  tools::PictureOptions pictures;
  std::vector<std::string> files;
};

void Say(const std::string& line) {
  tools::Say(kProgram, line);
}

// The options of a line that ReadCommandLine parsed, or nullopt after a usage error.
std::optional<Options> TakeOptions(const tools::GivenCommandLine& line, int& status) {
  Options options;
  const auto usageError = [&](const std::string& problem) {
    status = tools::UsageError(kInterface, problem);
    return std::nullopt;
  };
  std::string problem;
  std::optional<tools::PictureOptions> pictures =
      tools::TakePictureOptions(line, kMaxScale, problem);
  if (!pictures) return usageError(problem);
  options.pictures = std::move(*pictures);
  options.files = line.operands;
  if (options.files.empty()) return usageError("no PAC file given");
  if (options.pictures.mode == Mode::kSheet && options.files.size() != 1)
    return usageError("--png takes one PAC file");
  return options;
}

// The whole file, or nullopt after saying why it cannot be read (raising `status` to kNotDone) or
// why it is no PAC file (raising it to kUnsound). Never waits for a writer, and never holds more
// than the largest PAC file.
std::optional<std::vector<uint8_t>> LoadFile(const std::string& name, int& status) {
  std::vector<uint8_t> bytes;
  // One byte more than the largest PAC file tells a larger file without reading it all.
  if (const auto problem = files::TryReadWhole(name, pac::LargestPacFileBytes() + 1, bytes)) {
    Say(files::InputProblemText(name, *problem));
    status = std::max(status, kNotDone);
    return std::nullopt;
  }
  if (bytes.size() > pac::LargestPacFileBytes()) {
    Say(name + ": not a PAC file: longer than the largest one (" +
        std::to_string(pac::LargestPacFileBytes()) + " bytes)");
    status = std::max(status, kUnsound);
    return std::nullopt;
  }
  return bytes;
}

void SayUnsound(const std::string& name, const pac::PacContents& contents) {
  if (const pac::PacIssue* problem = pac::FirstProblem(contents))
    Say(name + ": unsound: " + DescribeIssue(*problem));
}

void SayExists(const std::string& path) {
  Say(tools::ExistsText(path));
}

int Check(const Options& options) {
  int status = kSound;
  for (const std::string& name : options.files) {
    ThrowIfStopped();
    const auto bytes = LoadFile(name, status);
    if (!bytes) continue;
    const pac::PacContents contents = pac::ReadPac(*bytes);
    if (WriteAnswer(kProgram, FormatPacTable(name, contents)) != 0) return kNotDone;
    if (pac::FirstProblem(contents) != nullptr) {
      SayUnsound(name, contents);
      status = std::max(status, kUnsound);
    }
  }
  return status;
}

int Sheet(const Options& options) {
  const std::string& name = options.files.front();
  int status = kSound;
  const auto bytes = LoadFile(name, status);
  if (!bytes) return status;
  const pac::PacContents contents = pac::ReadPac(*bytes);
  if (pac::FirstProblem(contents) != nullptr) {
    SayUnsound(name, contents);
    Say("no contact sheet drawn");
    return kUnsound;
  }
  const std::vector<uint8_t> png = tools::EncodeIndexedPng(
      BuildContactSheet(contents, options.pictures.scale, options.pictures.opaque));
  if (!tools::PublishNewFile(options.pictures.output, png)) {
    SayExists(options.pictures.output);
    return kNotDone;
  }
  return kSound;
}

struct FramesInput {
  std::string name;
  std::optional<std::vector<uint8_t>> bytes;
  int loadStatus = kSound;
  pac::PacContents contents;
  size_t frames =
      0;  // the frames to write: the records before the fault, when the palette is known
};

int Frames(const Options& options) {
  const std::string& dir = options.pictures.output;
  if (!tools::MakeOutputDirectory(kProgram, dir)) return kNotDone;

  std::vector<FramesInput> inputs;
  size_t total = 0;
  for (const std::string& name : options.files) {
    FramesInput& in = inputs.emplace_back();
    in.name = name;
    in.bytes = LoadFile(name, in.loadStatus);
    if (!in.bytes) continue;
    in.contents = pac::ReadPac(*in.bytes);
    in.frames = in.contents.palette.empty() ? 0 : pac::RecordsBeforeFault(in.contents);
    total += in.frames;
  }

  int status = kSound;
  tools::ProgressLine progress(total, kQuietFrames);
  for (const FramesInput& in : inputs) {
    if (!in.bytes) {
      status = std::max(status, in.loadStatus);
      continue;
    }
    const std::string stem = tools::FileStem(in.name, ".PAC");
    for (size_t i = 0; i < in.frames; ++i) {
      const std::string path = tools::FramePath(dir, stem, in.contents.records[i].slot, 2);
      if (tools::OutputExists(path)) {
        progress.Break();
        SayExists(path);
        return kNotDone;
      }
    }
    for (size_t i = 0; i < in.frames; ++i) {
      const pac::PacFrameRecord& record = in.contents.records[i];
      const std::string path = tools::FramePath(dir, stem, record.slot, 2);
      const auto png =
          tools::EncodeIndexedPng(BuildFramePicture(in.contents, record, options.pictures.opaque));
      if (!tools::PublishNewFile(path, png)) {
        progress.Break();
        SayExists(path);
        return kNotDone;
      }
      progress.Step();
    }
    if (pac::FirstProblem(in.contents) != nullptr) {
      progress.Break();
      SayUnsound(in.name, in.contents);
      if (in.contents.palette.empty() && pac::RecordsBeforeFault(in.contents) > 0)
        Say(in.name + ": no frames written: the palette cannot be found");
      status = std::max(status, kUnsound);
    }
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  tools::ReadOutcome read = tools::ReadCommandLine(kInterface, args);
  if (!read.line) return read.status;
  const std::optional<Options> options = TakeOptions(*read.line, read.status);
  if (!options) return read.status;
  return tools::RunGuarded(kProgram, [&] {
    switch (options->pictures.mode) {
      case Mode::kNone:
        return Check(*options);
      case Mode::kSheet:
        return Sheet(*options);
      case Mode::kFrames:
        return Frames(*options);
    }
    return kNotDone;
  });
}

}  // namespace
}  // namespace torven::pacview

int main(int argc, char** argv) {
  return torven::pacview::Run({argv + 1, argv + argc});
}
