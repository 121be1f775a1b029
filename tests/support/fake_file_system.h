// A FileSystem held in memory for tests: files, directories, descriptors and their locks, with the
// faults that a real disk gives only rarely (a disk that fills, short writes, EINTR, a directory
// that vanishes, no unnamed files, no hard links, no renames that refuse to replace, no locks) and
// the end of a process killed at any call. Each call holds one lock, so threads may share it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace torven::testing {

class FakeFileSystem final : public files::FileSystem {
 public:
  FakeFileSystem();
  // Not copyable: its descriptors point into its own tree of files, which a copy cannot own.
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  /// Puts a file at `path` (relative to the working directory), replacing any.
  void AddFile(const std::string& path, std::vector<uint8_t> bytes, mode_t mode = 0644);
  void AddDirectory(const std::string& path);
  /// Removes the entry at `path` and, for a directory, all it holds; "." is the working directory
  /// itself, after which every call fails with ENOENT.
  void Remove(const std::string& path);
  /// The bytes of the file at `path`, or nothing.
  std::optional<std::vector<uint8_t>> Bytes(const std::string& path) const;
  mode_t Mode(const std::string& path) const;
  /// The names in directory `path`, in byte order.
  std::vector<std::string> Names(const std::string& path = ".") const;
  /// Descriptors open now.
  size_t OpenCount() const {
    const std::lock_guard lock(mutex_);
    return descriptors_.size();
  }
  /// What the system does when the process that holds every open descriptor is killed: they are
  /// closed, their locks released, the unnamed files among them gone.
  void EndProcess();

  /// Bytes the disk holds, all files together; a write past them is cut short, then ENOSPC.
  int64_t capacityBytes = INT64_MAX;
  /// The most one write takes.
  size_t mostPerWrite = SIZE_MAX;
  /// The most one read gives.
  size_t mostPerRead = SIZE_MAX;
  /// Reads find every file ending here, as a file cut short after it was opened.
  size_t readableBytes = SIZE_MAX;
  /// Called before each ReadAt with its position, under the lock, after beforeCall: an errno
  /// fails the read with it, 0 lets it go on.
  std::function<int(off_t position)> beforeReadAt;
  /// The next writes that fail with EINTR before any byte is taken.
  int interruptedWrites = 0;
  /// Without them O_TMPFILE fails with EOPNOTSUPP.
  bool unnamedFiles = true;
  /// Without them linkat with AT_EMPTY_PATH fails with ENOENT, as for a process without
  /// CAP_DAC_READ_SEARCH on some kernels.
  bool emptyPathLinks = true;
  /// Without them a link of a named file fails with EPERM.
  bool hardLinks = true;
  /// Without them a rename that must not replace fails with EINVAL (FUSE FAT and exFAT).
  bool renamesWithoutReplacing = true;
  /// Without them flock fails with ENOLCK, as on a file system that keeps no locks.
  bool locks = true;
  /// What statfs gives as f_type: ext4's unless a test makes it FUSE's (0x65735546).
  int64_t fileSystemType = 0xEF53;
  mode_t umask = 022;
  /// Called before each call with its name ("Open", "Write", "LinkAt", …), under the lock: an
  /// errno fails the call with it, 0 lets it go on. It may change the file system first.
  std::function<int(std::string_view call)> beforeCall;

  int Open(const char* path, int flags, mode_t mode) override;
  int MakeTemporary(std::string& pattern, int flags) override;
  int Close(int fd) override;
  ssize_t Write(int fd, const void* bytes, size_t count) override;
  ssize_t ReadAt(int fd, void* bytes, size_t count, off_t position) override;
  int FileStatus(int fd, struct stat& status) override;
  int PathStatus(const char* path, struct stat& status) override;
  int LinkStatus(const char* path, struct stat& status) override;
  int ChangeMode(int fd, mode_t mode) override;
  mode_t CurrentUmask() override;
  int ReadDirectory(const char* path, std::vector<files::DirectoryEntry>& entries) override;
  int LinkAt(int fromDirectory, const char* from, const char* to, int flags) override;
  int RenameNoReplace(const char* from, const char* to) override;
  int Rename(const char* from, const char* to) override;
  int Lock(int fd, int operation) override;
  int Unlink(const char* path) override;
  int MakeDirectory(const char* path, mode_t mode) override;
  int FileSystemType(const char* path, int64_t& type) override;

 private:
  struct Inode {
    bool directory = false;
    std::vector<uint8_t> bytes;
    mode_t mode = 0;
    int lockedBy = -1;  // the descriptor that holds its lock
  };
  struct Descriptor {
    std::shared_ptr<Inode> inode;
    bool writable = false;
  };
  using Key = std::string;  // a path from the working directory, "" for the directory itself

  bool Fails(std::string_view call);
  std::optional<Key> KeyOf(std::string_view path) const;
  std::shared_ptr<Inode> Find(const Key& key) const;
  bool ParentIsDirectory(const Key& key) const;
  int Describe(const std::shared_ptr<Inode>& inode, struct stat& status) const;
  int StatusOf(const char* path, struct stat& status);
  int64_t BytesUsed() const;
  int Link(const std::shared_ptr<Inode>& inode, const char* to);
  int NewDescriptor(std::shared_ptr<Inode> inode, bool writable);
  void Release(int fd);

  // Recursive: beforeCall may change the file system from inside a call.
  mutable std::recursive_mutex mutex_;
  std::condition_variable_any lockReleased_;
  std::shared_ptr<Inode> working_;
  std::map<Key, std::shared_ptr<Inode>> entries_;
  std::map<int, Descriptor> descriptors_;
  int nextFd_ = 100;
  int nextTemporary_ = 1;
};

}  // namespace torven::testing
