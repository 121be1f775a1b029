// waxview: the header table of a WAX file, its frames as indexed PNG files of their own size, and
// a contact sheet of them. Exit status: 0 done, 1 an input missing or unreadable, 2 the WAX file
// unusable, a frame not written, an output that exists, or a wrong command line, 128 + the signal
// when a stop signal ended it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"
#include "pacview/indexed_png.h"
#include "pacview/progress_line.h"
#include "pacview/sheet_layout.h"
#include "wax/wax_reading.h"
#include "waxview/frame_pictures.h"
#include "waxview/header_table.h"
#include "waxview/whole_frame.h"

namespace torven::waxview {
namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kCannotRead = 1;
constexpr int kNotDone = 2;
constexpr int kMaxScale = 16;
constexpr int64_t kMaxSheetPixels = int64_t{1} << 26;
constexpr size_t kQuietFrames = 32;
constexpr char kPaletteName[] = "RAREDEV.PAL";
constexpr size_t kPaletteBytes = 768;

constexpr char kUsage[] =
    "usage: waxview FILE.WAX\n"
    "       waxview --frames DIR [--opaque] [--palette FILE] FILE.WAX\n"
    "       waxview --png OUT.png [--scale K] [--opaque] [--palette FILE] FILE.WAX\n"
    "       waxview --help | --version\n";

enum class Mode { kTable, kFrames, kSheet };

struct Options {
  Mode mode = Mode::kTable;
  std::string output;
  std::string palette = kPaletteName;
  int scale = 2;
  bool opaque = false;
  bool havePalette = false;
  bool haveScale = false;
  std::vector<std::string> files;
};

void Say(const std::string& line) {
  std::fprintf(stderr, "waxview: %s\n", line.c_str());
}

std::optional<int> ParseScale(const std::string& value) {
  char* end = nullptr;
  const long scale = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || scale < 1 || scale > kMaxScale) return std::nullopt;
  return static_cast<int>(scale);
}

std::optional<Options> ParseArguments(const std::vector<std::string>& args) {
  Options options;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (optionsEnd || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--opaque") {
      options.opaque = true;
    } else if ((arg == "--png" || arg == "--frames") && hasValue && options.mode == Mode::kTable) {
      options.mode = arg == "--png" ? Mode::kSheet : Mode::kFrames;
      options.output = args[++i];
    } else if (arg == "--palette" && hasValue && !options.havePalette) {
      options.palette = args[++i];
      options.havePalette = true;
    } else if (arg == "--scale" && hasValue && !options.haveScale) {
      const std::optional<int> scale = ParseScale(args[++i]);
      if (!scale) {
        Say("--scale takes a whole number from 1 to " + std::to_string(kMaxScale));
        return std::nullopt;
      }
      options.scale = *scale;
      options.haveScale = true;
    } else {
      Say("unknown or incomplete option " + arg);
      return std::nullopt;
    }
  }
  const bool pictures = options.mode != Mode::kTable;
  if (options.files.size() != 1 || (options.haveScale && options.mode != Mode::kSheet) ||
      (!pictures && (options.opaque || options.havePalette)))
    return std::nullopt;
  return options;
}

// The palette file's first 768 bytes (zeros past its end), or nullopt after saying why not.
std::optional<std::vector<uint8_t>> LoadPalette(const std::string& name) {
  if (!files::FileExists(name)) {
    Say(name + " does not exist");
    return std::nullopt;
  }
  std::vector<uint8_t> palette(kPaletteBytes);
  files::InputFile::Open(name).ReadAt(0, palette);
  return palette;
}

// Every output file goes through here: written whole before it gets its name, never replacing
// (false when an entry of the name exists). Throws Fault ("<path> cannot be written: <reason>").
bool PublishOutput(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const fs::path dir = path.parent_path();
  files::PendingFile pending(bytes, dir.empty() ? "." : dir.string(), path.string());
  ThrowIfStopped();
  return pending.PublishAs(path.string());
}

std::string ExistsText(const fs::path& path) {
  return path.string() + " exists already; not replaced";
}

bool OutputExists(const fs::path& path) {
  return fs::exists(fs::symlink_status(path));
}

// Why a frame of this size cannot become a picture at all, or "" when it can.
std::string SizeProblem(const wax::CELLREC& cell) {
  if (cell.SIZEX >= 0 && cell.SIZEY >= 0 && cell.SIZEX <= kMaxSide && cell.SIZEY <= kMaxSide)
    return "";
  return "its size " + std::to_string(cell.SIZEX) + " x " + std::to_string(cell.SIZEY) +
         " is outside 0 to " + std::to_string(kMaxSide) + " a side";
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
  pacview::ProgressLine line_;
};

fs::path FramePath(const fs::path& dir, const std::string& stem, int32_t frameNumber) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%05d.png", frameNumber);
  return dir / (stem + suffix);
}

// The place of frame number `frameNumber` (1 up) in FMEHEADER.
size_t Row(int32_t frameNumber) {
  return static_cast<size_t>(frameNumber - 1);
}

int32_t FrameRows(const wax::WaxContents& wax) {
  return static_cast<int32_t>(std::min({static_cast<size_t>(std::max(wax.frameCount, 0)),
                                        wax.headers.cell.size(), wax.headers.fme.size()}));
}

int WriteFrames(const Options& options, std::span<const uint8_t> waxBytes,
                const wax::WaxContents& wax, const std::vector<uint8_t>& palette) {
  const fs::path dir = options.output;
  std::error_code error;
  fs::create_directory(dir, error);
  if (!fs::is_directory(dir)) {
    Say(dir.string() + ": not a directory and cannot be made one");
    return kNotDone;
  }
  const std::string stem = pacview::FileStem(options.files.front(), ".WAX");
  const int32_t rows = FrameRows(wax);
  size_t total = 0;
  for (int32_t i = 1; i <= rows; ++i) {
    const wax::CELLREC& cell = wax.headers.cell[Row(i)];
    if (!SizeProblem(cell).empty() || cell.SIZEX == 0 || cell.SIZEY == 0) continue;
    ++total;
    // Nothing is written beside a file that would have been replaced.
    if (OutputExists(FramePath(dir, stem, i))) {
      Say(ExistsText(FramePath(dir, stem, i)));
      return kNotDone;
    }
  }

  int status = kDone;
  Progress progress(total);
  for (int32_t i = 1; i <= rows; ++i) {
    ThrowIfStopped();
    const wax::CELLREC& cell = wax.headers.cell[Row(i)];
    const std::string notWritten = "frame " + std::to_string(i) + " not written: ";
    if (const std::string problem = SizeProblem(cell); !problem.empty()) {
      progress.Say(notWritten + problem);
      status = kNotDone;
      continue;
    }
    WholeFrame frame;
    try {
      frame = DecodeWholeFrame(waxBytes, wax.headers.fme[Row(i)], cell, i);
    } catch (const Fault& fault) {
      if (fault.kind != FaultKind::kRunTime) throw;
      progress.Say(notWritten + fault.Text());
      status = kNotDone;
      continue;
    }
    if (frame.width == 0 || frame.height == 0) {
      // Nothing is lost: the frame has no pixels to show.
      progress.Say(notWritten + "it has no pixels (" + std::to_string(cell.SIZEX) + " x " +
                   std::to_string(cell.SIZEY) + ")");
      continue;
    }
    const std::vector<uint8_t> png =
        pacview::EncodeIndexedPng(BuildFramePicture(frame, palette, options.opaque));
    if (!PublishOutput(FramePath(dir, stem, i), png)) {
      progress.Say(ExistsText(FramePath(dir, stem, i)));
      return kNotDone;
    }
    progress.Step();
  }
  return status;
}

int WriteSheet(const Options& options, std::span<const uint8_t> waxBytes,
               const wax::WaxContents& wax, const std::vector<uint8_t>& palette) {
  const int32_t rows = FrameRows(wax);
  const int64_t width = int64_t{pacview::SheetWidth(rows)} * options.scale;
  const int64_t height = int64_t{pacview::SheetHeight(rows)} * options.scale;
  if (width * height > kMaxSheetPixels) {
    Say("the contact sheet of " + std::to_string(rows) + " frames would be " +
        std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
        std::to_string(kMaxSheetPixels) + "; no contact sheet drawn");
    return kNotDone;
  }
  if (OutputExists(options.output)) {
    Say(ExistsText(options.output));
    return kNotDone;
  }

  int status = kDone;
  std::vector<SheetEntry> entries;
  for (int32_t i = 1; i <= rows; ++i) {
    ThrowIfStopped();
    const auto number = static_cast<int16_t>(i);
    const std::string notShown = "frame " + std::to_string(i) + " left empty: ";
    if (const std::string problem = SizeProblem(wax.headers.cell[Row(i)]); !problem.empty()) {
      Say(notShown + problem);
      entries.push_back(MakeSheetEntry(number, {}, false));
      status = kNotDone;
      continue;
    }
    try {
      const WholeFrame frame =
          DecodeWholeFrame(waxBytes, wax.headers.fme[Row(i)], wax.headers.cell[Row(i)], i);
      entries.push_back(MakeSheetEntry(number, frame, true));
    } catch (const Fault& fault) {
      if (fault.kind != FaultKind::kRunTime) throw;
      Say(notShown + fault.Text());
      entries.push_back(MakeSheetEntry(number, {}, false));
      status = kNotDone;
    }
  }
  const std::vector<uint8_t> png =
      pacview::EncodeIndexedPng(BuildSheet(entries, palette, options.scale, options.opaque));
  if (!PublishOutput(options.output, png)) {
    Say(ExistsText(options.output));
    return kNotDone;
  }
  return status;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return kDone;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("waxview " TORVEN_VERSION);
    return kDone;
  }
  const std::optional<Options> options = ParseArguments(args);
  if (!options) {
    std::fputs(kUsage, stderr);
    return kNotDone;
  }
  InstallStopSignals();
  try {
    const std::string& waxFileName = options->files.front();
    if (!files::FileExists(waxFileName)) {
      Say(waxFileName + " does not exist");
      return kCannotRead;
    }
    std::vector<uint8_t> palette;
    if (options->mode != Mode::kTable) {
      std::optional<std::vector<uint8_t>> loaded = LoadPalette(options->palette);
      if (!loaded) return kCannotRead;
      palette = std::move(*loaded);
    }
    // Read once: the table and every frame see the same bytes.
    const std::vector<uint8_t> waxBytes = files::ReadWhole(waxFileName, kWholeFrameReach);
    const wax::WaxContents wax = wax::ReadWax(waxBytes, waxFileName);
    switch (options->mode) {
      case Mode::kTable:
        std::fputs(FormatHeaderTable(wax).c_str(), stdout);
        return std::fflush(stdout) == 0 ? kDone : kNotDone;
      case Mode::kFrames:
        return WriteFrames(*options, waxBytes, wax, palette);
      case Mode::kSheet:
        return WriteSheet(*options, waxBytes, wax, palette);
    }
  } catch (const Fault& fault) {
    if (fault.kind == FaultKind::kStopped) return fault.ExitStatus();
    Say(fault.Text());
    return fault.ExitStatus();
  } catch (const std::exception& e) {
    Say(e.what());
  }
  return kNotDone;
}

}  // namespace
}  // namespace torven::waxview

int main(int argc, char** argv) {
  return torven::waxview::Run({argv + 1, argv + argc});
}
