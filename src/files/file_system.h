// The file system's calls that the file services make, behind one small interface, so that tests
// can hand in a disk that fills, a short write or a directory that vanishes. Each call behaves as
// its POSIX namesake: on failure it returns -1 (or nullptr) with errno set.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace torven::files {

/// One entry of a directory: its name and its d_type (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, …).
struct DirectoryEntry {
  std::string name;
  unsigned char type = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// open(2) relative to the working directory; `mode` applies with O_CREAT or O_TMPFILE.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  /// mkostemp(3): replaces the trailing XXXXXX of `pattern` and creates that file, 0600.
  virtual int MakeTemporary(std::string& pattern, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Write(int fd, const void* bytes, size_t count) = 0;
  virtual ssize_t ReadAt(int fd, void* bytes, size_t count, off_t position) = 0;
  virtual int FileStatus(int fd, struct stat& status) = 0;
  virtual int PathStatus(const char* path, struct stat& status) = 0;
  /// As PathStatus, but a symbolic link is described itself, not followed.
  virtual int LinkStatus(const char* path, struct stat& status) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  /// The process's umask, unchanged.
  virtual mode_t CurrentUmask() = 0;
  /// The entries of directory `path`, "." and ".." among them, in the directory's own order.
  virtual int ReadDirectory(const char* path, std::vector<DirectoryEntry>& entries) = 0;
  /// linkat(2) with AT_FDCWD or a descriptor as `fromDirectory`.
  virtual int LinkAt(int fromDirectory, const char* from, const char* to, int flags) = 0;
  /// renameat2(2) with RENAME_NOREPLACE: never replaces `to`.
  virtual int RenameNoReplace(const char* from, const char* to) = 0;
  /// rename(2): replaces `to` when it exists.
  virtual int Rename(const char* from, const char* to) = 0;
  /// flock(2): `operation` is LOCK_EX or LOCK_UN, with LOCK_NB or without. The lock belongs to the
  /// open file, so it ends when the process does, however it ends.
  virtual int Lock(int fd, int operation) = 0;
  virtual int Unlink(const char* path) = 0;
  /// mkdir(2).
  virtual int MakeDirectory(const char* path, mode_t mode) = 0;
  /// statfs(2)'s f_type: the kind of file system that holds `path` (FUSE_SUPER_MAGIC, …).
  virtual int FileSystemType(const char* path, int64_t& type) = 0;
};

/// The system's own file system, for every caller but tests.
FileSystem& RealFileSystem();

}  // namespace torven::files
