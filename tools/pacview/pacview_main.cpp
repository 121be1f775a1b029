// pacview: checks PAC files against themselves, draws their contact sheet, extracts their frames.
// Exit status: 0 every file sound, 1 a file unsound, 2 a file unreadable or an output not written,
// 128 + the signal when a stop signal ended it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"
#include "pacview/indexed_png.h"
#include "pacview/pac_pictures.h"
#include "pacview/pac_reader.h"
#include "pacview/pac_table.h"
#include "pacview/progress_line.h"

namespace torven::pacview {
namespace {

namespace fs = std::filesystem;

constexpr int kSound = 0;
constexpr int kUnsound = 1;
constexpr int kNotDone = 2;  // an input that cannot be read, an output that cannot be written
constexpr int kMaxScale = 16;
constexpr size_t kQuietFrames = 32;
// The largest file the writer makes: the head, 32 records of 99 x 99 pixels, the palette.
constexpr size_t kLargestPacBytes =
    kPacHeadBytes + kMaxRecords * (kRecordFieldBytes + 2 * (5003 + 1)) + kPaletteBytes;

constexpr char kUsage[] =
    "usage: pacview [--opaque] FILE.PAC...\n"
    "       pacview --png OUT.png [--scale K] [--opaque] FILE.PAC\n"
    "       pacview --frames DIR [--opaque] FILE.PAC...\n"
    "       pacview --help | -h | --version\n";

enum class Mode { kCheck, kSheet, kFrames };

struct Options {
  Mode mode = Mode::kCheck;
  std::string output;
  int scale = 2;
  bool opaque = false;
  std::vector<std::string> files;
};

void Say(const std::string& line) {
  std::fprintf(stderr, "pacview: %s\n", line.c_str());
}

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options options;
  bool haveScale = false;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (optionsEnd || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--opaque") {
      options.opaque = true;
    } else if ((arg == "--png" || arg == "--frames") && hasValue && options.mode == Mode::kCheck) {
      options.mode = arg == "--png" ? Mode::kSheet : Mode::kFrames;
      options.output = argv[++i];
    } else if (arg == "--scale" && hasValue && !haveScale) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long scale = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || scale < 1 || scale > kMaxScale) {
        Say("--scale takes a whole number from 1 to " + std::to_string(kMaxScale));
        return std::nullopt;
      }
      options.scale = static_cast<int>(scale);
      haveScale = true;
    } else {
      Say("unknown or incomplete option " + arg);
      return std::nullopt;
    }
  }
  if (options.files.empty() || (options.mode == Mode::kSheet && options.files.size() != 1) ||
      (haveScale && options.mode != Mode::kSheet))
    return std::nullopt;
  return options;
}

// The whole file, or nullopt after saying why it cannot be read (raising `status` to kNotDone) or
// why it is no PAC file (raising it to kUnsound). Never waits for a writer, and never holds more
// than the largest PAC file.
std::optional<std::vector<uint8_t>> LoadFile(const std::string& name, int& status) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  int error = 0;
  if (fd < 0 || fstat(fd, &info) != 0) error = errno;
  std::string reason;
  if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(info.st_mode)) reason = "it is not a regular file";
  std::vector<uint8_t> bytes;
  if (error == 0 && reason.empty()) {
    // One byte more than the largest PAC file tells a larger file without reading it all.
    bytes.resize(kLargestPacBytes + 1);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  if (fd >= 0) close(fd);
  if (error != 0) reason = std::strerror(error);
  if (!reason.empty()) {
    Say(name + ": cannot be read: " + reason);
    status = std::max(status, kNotDone);
    return std::nullopt;
  }
  if (bytes.size() > kLargestPacBytes) {
    Say(name + ": not a PAC file: longer than the largest one (" +
        std::to_string(kLargestPacBytes) + " bytes)");
    status = std::max(status, kUnsound);
    return std::nullopt;
  }
  return bytes;
}

// Creates `path` holding `bytes` unless an entry of that name exists (then false and nothing
// changes). Throws Fault ("<path> cannot be written: <reason>") when it cannot.
bool PublishNewFile(const fs::path& path, std::span<const uint8_t> bytes) {
  const fs::path dir = path.parent_path();
  files::PendingFile pending(bytes, dir.empty() ? "." : dir.string(), path.string());
  return pending.PublishAs(path.string());
}

void SayUnsound(const std::string& name, const PacContents& pac) {
  if (const PacIssue* problem = FirstProblem(pac))
    Say(name + ": unsound: " + DescribeIssue(*problem));
}

void SayExists(const fs::path& path) {
  Say(path.string() + " exists already; not replaced");
}

int Check(const Options& options) {
  int status = kSound;
  for (const std::string& name : options.files) {
    ThrowIfStopped();
    const auto bytes = LoadFile(name, status);
    if (!bytes) continue;
    const PacContents pac = ReadPac(*bytes);
    std::fputs(FormatPacTable(name, pac).c_str(), stdout);
    if (std::fflush(stdout) != 0) {
      Say(std::string("standard output cannot be written: ") + std::strerror(errno));
      return kNotDone;
    }
    if (FirstProblem(pac) != nullptr) {
      SayUnsound(name, pac);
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
  const PacContents pac = ReadPac(*bytes);
  if (FirstProblem(pac) != nullptr) {
    SayUnsound(name, pac);
    Say("no contact sheet drawn");
    return kUnsound;
  }
  const std::vector<uint8_t> png =
      EncodeIndexedPng(BuildContactSheet(pac, options.scale, options.opaque));
  ThrowIfStopped();
  if (!PublishNewFile(options.output, png)) {
    SayExists(options.output);
    return kNotDone;
  }
  return kSound;
}

fs::path FramePath(const fs::path& dir, const std::string& stem, int slot) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%02d.png", slot);
  return dir / (stem + suffix);
}

struct FramesInput {
  std::string name;
  std::optional<std::vector<uint8_t>> bytes;
  int loadStatus = kSound;
  PacContents pac;
  size_t frames =
      0;  // the frames to write: the records before the fault, when the palette is known
};

int Frames(const Options& options) {
  const fs::path dir = options.output;
  std::error_code error;
  fs::create_directory(dir, error);
  if (!fs::is_directory(dir)) {
    Say(dir.string() + ": not a directory and cannot be made one");
    return kNotDone;
  }

  std::vector<FramesInput> inputs;
  size_t total = 0;
  for (const std::string& name : options.files) {
    FramesInput& in = inputs.emplace_back();
    in.name = name;
    in.bytes = LoadFile(name, in.loadStatus);
    if (!in.bytes) continue;
    in.pac = ReadPac(*in.bytes);
    in.frames = in.pac.palette.empty() ? 0 : RecordsBeforeFault(in.pac);
    total += in.frames;
  }

  int status = kSound;
  ProgressLine progress(total, kQuietFrames);
  for (const FramesInput& in : inputs) {
    if (!in.bytes) {
      status = std::max(status, in.loadStatus);
      continue;
    }
    const std::string stem = FileStem(in.name, ".PAC");
    for (size_t i = 0; i < in.frames; ++i) {
      const fs::path path = FramePath(dir, stem, in.pac.records[i].slot);
      if (fs::exists(fs::symlink_status(path))) {
        progress.Break();
        SayExists(path);
        return kNotDone;
      }
    }
    for (size_t i = 0; i < in.frames; ++i) {
      const PacFrameRecord& record = in.pac.records[i];
      const fs::path path = FramePath(dir, stem, record.slot);
      const auto png = EncodeIndexedPng(BuildFramePicture(in.pac, record, options.opaque));
      ThrowIfStopped();
      if (!PublishNewFile(path, png)) {
        progress.Break();
        SayExists(path);
        return kNotDone;
      }
      progress.Step();
    }
    if (FirstProblem(in.pac) != nullptr) {
      progress.Break();
      SayUnsound(in.name, in.pac);
      if (in.pac.palette.empty() && RecordsBeforeFault(in.pac) > 0)
        Say(in.name + ": no frames written: the palette cannot be found");
      status = std::max(status, kUnsound);
    }
  }
  return status;
}

int Run(int argc, char** argv) {
  const std::string only = argc == 2 ? argv[1] : "";
  if (only == "--help" || only == "-h") {
    std::fputs(kUsage, stdout);
    return kSound;
  }
  if (only == "--version") {
    std::puts("pacview " TORVEN_VERSION);
    return kSound;
  }
  const std::optional<Options> options = ParseArguments(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return kNotDone;
  }
  InstallStopSignals();
  try {
    switch (options->mode) {
      case Mode::kCheck:
        return Check(*options);
      case Mode::kSheet:
        return Sheet(*options);
      case Mode::kFrames:
        return Frames(*options);
    }
  } catch (const Fault& fault) {
    if (fault.kind == FaultKind::kStopped) return fault.ExitStatus();
    Say(fault.message);
  } catch (const std::exception& e) {
    Say(e.what());
  }
  return kNotDone;
}

}  // namespace
}  // namespace torven::pacview

int main(int argc, char** argv) {
  return torven::pacview::Run(argc, argv);
}
