// File services: the one place that touches the file system. Names are DOS names resolved on a
// case-sensitive POSIX file system: letters match in any case, '\' separates like '/'. Each
// service works through a FileSystem, the real one unless a test hands in another.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace torven {
class WorkerThreads;
}

namespace torven::files {

/// True when a regular file (or a link to one) matches `name`: letters compared without regard to
/// case in every component, '*' and '?' as wildcards in the last component. Directories never
/// count. Each directory of the name is the entry spelt exactly as given, else the first entry in
/// byte order that matches in any letter case; no other spelling is tried.
bool FileExists(std::string_view name, FileSystem& fileSystem = RealFileSystem());

/// For each of `names` (plain names in the working directory: no separators, no wildcards) whether
/// FileExists would find it, from one reading of the directory instead of a search per name.
std::vector<bool> FilesExist(std::span<const std::string> names,
                             FileSystem& fileSystem = RealFileSystem());

/// The ways an input file cannot be used, each said in one sentence (InputProblemText).
enum class InputFault {
  kMissing,         // no entry of that name
  kNotRegularFile,  // a directory, a FIFO, a device
  kLinkLoop,        // symbolic links that lead round in a loop
  kCannotOpen,      // the system refuses it: no permission, a name too long, …
  kCannotRead,      // opened, but a read failed
};

/// Why an input file cannot be used, with the system's reason for kCannotOpen and kCannotRead.
struct InputProblem {
  InputFault fault = InputFault::kMissing;
  std::string reason;  // "Permission denied", "Input/output error", …
};

/// The one sentence every program says of it: "<name> does not exist", "<name> is not a regular
/// file", "<name> leads through a loop of symbolic links", "<name> cannot be opened: <reason>",
/// "<name> cannot be read: <reason>".
std::string InputProblemText(std::string_view name, const InputProblem& problem);

/// Why FileExists finds no file for `name`, letter case resolved as it resolves it, or nothing when
/// it finds one. Never opens anything, so a FIFO cannot block.
std::optional<InputProblem> FindInput(std::string_view name,
                                      FileSystem& fileSystem = RealFileSystem());

/// Reads the regular file that `name` names (letter case resolved, no wildcards) into `bytes`, at
/// most its first `maxBytes`, without waiting on a FIFO or device put in its place: what a caller
/// works on is what the file held when it was read, and a later change of the file changes nothing.
/// A file cut short while it is read gives the bytes up to the cut. Returns why it cannot (the file
/// is not there or cannot be opened, a read error, bytes that do not fit in memory; never zeros for
/// bytes that could not be read), with `bytes` left empty. Throws Fault::Stopped when a stop signal
/// comes while it reads.
std::optional<InputProblem> TryReadWhole(std::string_view name, size_t maxBytes,
                                         std::vector<uint8_t>& bytes,
                                         FileSystem& fileSystem = RealFileSystem());

/// The bytes of a large file read into memory (see TryReadWhole), never filled with anything
/// before the read fills them.
class LargeBytes {
 public:
  LargeBytes() = default;
  const uint8_t* data() const { return memory_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  friend std::optional<InputProblem> TryReadWhole(std::string_view, size_t, LargeBytes&,
                                                  FileSystem&, WorkerThreads*);
  std::unique_ptr<uint8_t[]> memory_;
  size_t size_ = 0;
};

/// As TryReadWhole, into LargeBytes, in parallel pieces on `threads` (null: on this thread alone)
/// where the file is larger than 2 MiB; a failure or a cut in any piece decides
/// as a read from start to end would (a failure before the cut fails the read; the bytes end at
/// the cut). Stop signals are seen between reads.
std::optional<InputProblem> TryReadWhole(std::string_view name, size_t maxBytes, LargeBytes& bytes,
                                         FileSystem& fileSystem, WorkerThreads* threads);

/// As TryReadWhole, throwing Fault kCannotRead with the problem's sentence.
std::vector<uint8_t> ReadWhole(std::string_view name, size_t maxBytes,
                               FileSystem& fileSystem = RealFileSystem());

/// True when an entry of any kind, a dangling link included, has the path `path` (taken as it is).
bool EntryExists(const std::string& path, FileSystem& fileSystem = RealFileSystem());

/// Makes directory `path` (taken as it is) unless a directory is there already. Returns "" when
/// there is one now, else why not ("it is not a directory", "Permission denied", …).
std::string MakeDirectoryUnlessThere(const std::string& path,
                                     FileSystem& fileSystem = RealFileSystem());

/// A new file written whole before it gets its name, then published under that name without
/// replacing anything: the one way torven and its tools publish a file. Where the file system has
/// unnamed files (O_TMPFILE) it has no name at all until it is published, so even SIGKILL leaves
/// nothing; elsewhere it is written under a named temporary (".torven-XXXXXX") that every way out
/// but SIGKILL removes, and linked or renamed (never replacing) to its name. Where the file system
/// does neither (FUSE FAT and exFAT), it is renamed to its name with the directory locked, after a
/// look that the name is free: every run takes that lock, so no run's file is replaced, and even
/// SIGKILL leaves no part of a file under its name. A run holds a lock on each of its temporaries;
/// the next one that makes a temporary in that directory removes those no run holds (a SIGKILL's).
/// Where the file system keeps no locks either (or, on FUSE, for a name that may be long:
/// FinalName), the name is created exclusively and the bytes moved into it with every signal held
/// back. The mode is 0666 less the umask. The bytes are not
/// flushed to the disk before the file is published: every such file can be made again from its
/// source, and a flush per file would cost more than the rest of a conversion.
/// The kind of name a PendingFile is to get. On FUSE, where some FAT file systems lose or damage
/// entries of a folder when they rename to or from a long name, only a file that is to get a plain
/// short name (up to eight capitals or digits, a dot and three more: every PAC file's) is written
/// under a short temporary and renamed; one with any name is created exclusively under it.
enum class FinalName { kAny, kPlainShort };

class PendingFile {
 public:
  /// Writes `bytes` to a new file in `directory`, which must be where it is published; `what`
  /// names it in the messages of the faults. Throws Fault kCannotWrite ("<what> cannot be created
  /// in <directory>: <reason>", "<what> cannot be written: <reason>"), leaving nothing behind, or
  /// saying "; <temporary> may be left incomplete" where it cannot be removed; Fault::Stopped when
  /// a stop signal comes while it waits for another run's lock of the directory.
  PendingFile(std::span<const uint8_t> bytes, const std::string& directory, const std::string& what,
              FileSystem& fileSystem = RealFileSystem(), FinalName finalName = FinalName::kAny);
  /// Writes `bytes` to a new unnamed file in `directory`, or returns nothing, leaving nothing
  /// behind, where that fails in any way (no unnamed files there, a full disk, …). Never makes a
  /// named temporary, which only the thread that handles stop signals may own, so any thread may
  /// call it.
  static std::unique_ptr<PendingFile> Unnamed(std::span<const uint8_t> bytes,
                                              const std::string& directory,
                                              FileSystem& fileSystem = RealFileSystem());
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  /// Removes the file unless it was published.
  ~PendingFile();

  /// Gives the file the name `name`, a path taken as it is, unless an entry of that name already
  /// exists (then false and nothing changes). Never replaces anything. Throws Fault kCannotWrite
  /// ("<name> cannot be written: <reason>", with "; <name> may be left incomplete" where part of
  /// the file may be there and cannot be removed) on other failures, Fault::Stopped as above.
  bool PublishAs(std::string_view name);

 private:
  explicit PendingFile(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  FileSystem& fileSystem_;
  int unnamedFd_ = -1;         // the unnamed file, open until it is published
  std::string directory_;      // where the named temporary lies
  std::string temporaryName_;  // the named temporary where there are no unnamed files
  int holdFd_ = -1;            // holds the named temporary's lock until it is published or gone
  bool createExclusively_ = false;  // on FUSE, for a name that may be long: never renamed
  bool published_ = false;
};

/// As ReadWhole, into LargeBytes, read as that TryReadWhole reads.
LargeBytes ReadWholeLarge(std::string_view name, size_t maxBytes, FileSystem& fileSystem,
                          WorkerThreads* threads);

}  // namespace torven::files
