// File services: the one place that touches the file system. Names are DOS names resolved on a
// case-sensitive POSIX file system: letters match in any case, '\' separates like '/'.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torven::files {

/// True when a regular file (or a link to one) matches `name`: letters compared without regard to
/// case in every component, '*' and '?' as wildcards in the last component. Directories never
/// count.
bool FileExists(std::string_view name);

/// For each of `names` (plain names in the working directory: no separators, no wildcards) whether
/// FileExists would find it, from one reading of the directory instead of a search per name.
std::vector<bool> FilesExist(std::span<const std::string> names);

/// A file mapped into memory for reading: opened once, its bytes read by the system as they are
/// first touched, from any thread. Bytes the file loses while it is mapped (another program cuts
/// it short) read as 0, as bytes past its end do.
class MappedFile {
 public:
  /// Maps the file that `name` names (letter case resolved, no wildcards), at most its first
  /// `maxBytes` bytes. Throws Fault kCannotRead as InputFile::Open does, or when it cannot be
  /// mapped.
  static MappedFile Open(std::string_view name, int64_t maxBytes);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const uint8_t> Bytes() const { return {bytes_, size_}; }

 private:
  MappedFile(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

/// A file opened for reading at byte positions.
class InputFile {
 public:
  /// Opens the file that `name` names (letter case resolved, no wildcards). Throws
  /// Fault kCannotRead ("<name> cannot be opened: <reason>") when it cannot.
  static InputFile Open(std::string_view name);
  /// A file held in memory (for tests and fuzzing).
  static InputFile FromBytes(std::vector<uint8_t> bytes);

  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  /// Fills `out` with the bytes from `position` on; bytes past the end of the file, and before its
  /// start for a negative position, read as 0. Throws Fault kCannotRead on an I/O error.
  void ReadAt(int64_t position, std::span<uint8_t> out);
  int64_t Size() const;

 private:
  struct State;
  explicit InputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// A new file written under a temporary name in the working directory and published whole under
/// its final name; a file that is never published leaves nothing behind.
class PendingFile {
 public:
  /// Creates the temporary file and writes `bytes` to it. Throws Fault kCannotWrite on failure.
  explicit PendingFile(std::span<const uint8_t> bytes);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  /// Removes the temporary file unless it was published.
  ~PendingFile();

  /// Gives the file the name `name` unless an entry of that name already exists (then false and
  /// nothing changes). Never replaces anything. Throws Fault kCannotWrite on other failures.
  bool PublishAs(std::string_view name);

 private:
  std::string temporaryName_;
  bool published_ = false;
};

}  // namespace torven::files
