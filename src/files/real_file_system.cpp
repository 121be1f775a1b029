/*
 * Passes the file operations the other code asks for straight to the Linux calls, through one
 * shared object without state. A failure comes back as -1 with errno as the call left it, so
 * callers must read errno before calling anything else. Nothing is retried here: short writes and
 * EINTR are left to loops such as WriteAll.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "files/file_system.h"

namespace torven::files {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return open(path, flags, mode); }
  // mkostemp writes the chosen name over the closing XXXXXX in the string's own buffer, so the
  // length stays and the caller reads the name there.
  int MakeTemporary(std::string& pattern, int flags) override {
    return mkostemp(pattern.data(), flags);
  }
  int Close(int fd) override { return close(fd); }
  ssize_t Write(int fd, const void* bytes, size_t count) override {
    return write(fd, bytes, count);
  }
  // pread leaves the descriptor's offset alone, so several threads can read pieces of one file at
  // once.
  ssize_t ReadAt(int fd, void* bytes, size_t count, off_t position) override {
    return pread(fd, bytes, count, position);
  }
  int FileStatus(int fd, struct stat& status) override { return fstat(fd, &status); }
  int PathStatus(const char* path, struct stat& status) override { return stat(path, &status); }
  int LinkStatus(const char* path, struct stat& status) override { return lstat(path, &status); }
  int ChangeMode(int fd, mode_t mode) override { return fchmod(fd, mode); }
  // The mask can only be read by setting it: with 022, the first call returns 022 and leaves 0,
  // the second restores 022.
  mode_t CurrentUmask() override {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }
  int ReadDirectory(const char* path, std::vector<DirectoryEntry>& entries) override {
    DIR* dir = opendir(path);
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir)) entries.push_back({entry->d_name, entry->d_type});
    closedir(dir);
    return 0;
  }
  int LinkAt(int fromDirectory, const char* from, const char* to, int flags) override {
    return linkat(fromDirectory, from, AT_FDCWD, to, flags);
  }
  // Fails with EEXIST when the new name is taken.
  int RenameNoReplace(const char* from, const char* to) override {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  }
  int Rename(const char* from, const char* to) override { return rename(from, to); }
  int Lock(int fd, int operation) override { return flock(fd, operation); }
  int Unlink(const char* path) override { return unlink(path); }
  int MakeDirectory(const char* path, mode_t mode) override { return mkdir(path, mode); }
  int FileSystemType(const char* path, int64_t& type) override {
    struct statfs status {};
    if (statfs(path, &status) != 0) return -1;
    type = static_cast<int64_t>(status.f_type);
    return 0;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  // Holds no state: one for the process is as good as one per caller.
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace torven::files
