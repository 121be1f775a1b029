/*
 * Keeps a directory tree as a flat map from normalized paths to shared inodes, beside a second map
 * from descriptor numbers to the same inodes, so a file lives as long as a name or a descriptor
 * holds it. A call that takes a path turns it into a key with KeyOf, looks it up with Find and
 * then changes the maps; a call that takes a descriptor goes straight to its inode. Failures set
 * errno and return -1, as the system calls do. The private helpers take no lock themselves, so
 * their callers must already hold mutex_.
 */
#include "support/fake_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace torven::testing {
namespace {

// Fails the current call with `error`.
int Failure(int error) {
  errno = error;
  return -1;
}

constexpr std::string_view kSelfFd = "/proc/self/fd/";

}  // namespace

// The working directory's inode is kept apart from entries_, which holds only what lies below it.
FakeFileSystem::FakeFileSystem() : working_(std::make_shared<Inode>(Inode{true, {}, 0755})) {}

// The path must be relative and stay inside the working directory, since its key is used
// unchecked. Replacing a file installs a new inode, so descriptors already open on the old one
// still read the old bytes.
void FakeFileSystem::AddFile(const std::string& path, std::vector<uint8_t> bytes, mode_t mode) {
  const std::lock_guard lock(mutex_);
  entries_[*KeyOf(path)] = std::make_shared<Inode>(Inode{false, std::move(bytes), mode});
}

void FakeFileSystem::AddDirectory(const std::string& path) {
  const std::lock_guard lock(mutex_);
  entries_[*KeyOf(path)] = std::make_shared<Inode>(Inode{true, {}, 0755});
}

void FakeFileSystem::Remove(const std::string& path) {
  const std::lock_guard lock(mutex_);
  const Key key = KeyOf(path).value_or("");
  if (key.empty()) working_ = nullptr;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    // The slash keeps siblings out: removing "a" takes "a" and "a/b" but leaves "ab". Inodes that
    // are still open outlive their entries.
    const bool inside = key.empty() || entry->first == key || entry->first.starts_with(key + "/");
    entry = inside ? entries_.erase(entry) : std::next(entry);
  }
}

std::optional<std::vector<uint8_t>> FakeFileSystem::Bytes(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const std::shared_ptr<Inode> inode = Find(KeyOf(path).value_or(""));
  if (inode == nullptr || inode->directory) return std::nullopt;
  return inode->bytes;
}

mode_t FakeFileSystem::Mode(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const std::shared_ptr<Inode> inode = Find(KeyOf(path).value_or(""));
  return inode == nullptr ? 0 : inode->mode;
}

std::vector<std::string> FakeFileSystem::Names(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const Key key = KeyOf(path).value_or("");
  const std::string prefix = key.empty() ? "" : key + "/";
  for (const auto& [entryKey, inode] : entries_) {
    // Only direct children count: for "a" the prefix is "a/", so "a/b" gives "b" while "a/b/c" has
    // a further slash and is passed over.
    if (entryKey.starts_with(prefix) && entryKey.find('/', prefix.size()) == Key::npos) {
      names.push_back(entryKey.substr(prefix.size()));
    }
  }
  return names;  // the map keeps them in byte order
}

// Asks the test's hook for an errno. Calls other than Close do this before they look up a path or
// descriptor, so whatever the hook changes in the tree is seen by the call it interrupts.
bool FakeFileSystem::Fails(std::string_view call) {
  const int error = beforeCall ? beforeCall(call) : 0;
  if (error == 0) return false;
  errno = error;
  return true;
}

// Normalizes by text alone, without checking that the directories passed through exist:
// "a//./b/../c" becomes "a/c", and "a/.." becomes "", the working directory. An empty path, an
// absolute one, or one that climbs above the working directory gives nothing.
std::optional<FakeFileSystem::Key> FakeFileSystem::KeyOf(std::string_view path) const {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // find gives npos for the last part, which min turns into the end of the path; start then
    // moves past the size and ends the loop.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  Key key;
  for (const std::string& part : parts) key += (key.empty() ? "" : "/") + part;
  return key;
}

std::shared_ptr<FakeFileSystem::Inode> FakeFileSystem::Find(const Key& key) const {
  // Once the working directory is removed nothing can be found, not even by the empty key.
  if (working_ == nullptr) return nullptr;
  if (key.empty()) return working_;
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

// The parent of "a/b" is "a" and that of "a" is the working directory. A parent that is a file
// counts as missing too, and the callers report both as ENOENT.
bool FakeFileSystem::ParentIsDirectory(const Key& key) const {
  const size_t slash = key.rfind('/');
  const std::shared_ptr<Inode> parent = Find(slash == Key::npos ? "" : key.substr(0, slash));
  return parent != nullptr && parent->directory;
}

int FakeFileSystem::Describe(const std::shared_ptr<Inode>& inode, struct stat& status) const {
  // Fields not set below stay zero, st_ino among them, so a status cannot tell two files apart.
  status = {};
  status.st_mode = (inode->directory ? S_IFDIR : S_IFREG) | inode->mode;
  status.st_size = static_cast<off_t>(inode->bytes.size());
  status.st_nlink = 1;
  return 0;
}

int FakeFileSystem::StatusOf(const char* path, struct stat& status) {
  const std::optional<Key> key = KeyOf(path);
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  return inode == nullptr ? Failure(ENOENT) : Describe(inode, status);
}

int64_t FakeFileSystem::BytesUsed() const {
  // A set of inodes, so that a file with two names, or one both named and open, is counted once.
  // Unlinked and unnamed files take up space until their last descriptor closes.
  std::set<const Inode*> live;
  for (const auto& entry : entries_) live.insert(entry.second.get());
  for (const auto& descriptor : descriptors_) live.insert(descriptor.second.inode.get());
  int64_t used = 0;
  for (const Inode* inode : live) used += static_cast<int64_t>(inode->bytes.size());
  return used;
}

int FakeFileSystem::NewDescriptor(std::shared_ptr<Inode> inode, bool writable) {
  // Numbers are never reused, so a stale descriptor cannot come to mean another file, nor can a
  // lock's holder be mistaken for a later descriptor.
  descriptors_[nextFd_] = Descriptor{std::move(inode), writable};
  return nextFd_++;
}

int FakeFileSystem::Open(const char* path, int flags, mode_t mode) {
  const std::lock_guard lock(mutex_);
  if (Fails("Open")) return -1;
  const std::optional<Key> key = KeyOf(path);
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  // O_TMPFILE contains the O_DIRECTORY bit, so all its bits must match; a plain test for nonzero
  // would also catch an ordinary open of a directory. Here the path names the directory, and the
  // new inode gets no entry: only its descriptor keeps it alive until LinkAt names it.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (inode == nullptr) return Failure(ENOENT);
    if (!inode->directory) return Failure(ENOTDIR);
    if (!unnamedFiles) return Failure(EOPNOTSUPP);
    return NewDescriptor(std::make_shared<Inode>(Inode{false, {}, mode & ~umask & 07777}), true);
  }
  // Reading, or an exclusive create: the only ways the file services open a named file.
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && (flags & O_ACCMODE) == O_WRONLY) {
    if (!key || !ParentIsDirectory(*key)) return Failure(ENOENT);
    if (inode != nullptr) return Failure(EEXIST);
    // With the default umask of 022, a requested mode of 0666 becomes 0644.
    auto created = std::make_shared<Inode>(Inode{false, {}, mode & ~umask & 07777});
    entries_[*key] = created;
    return NewDescriptor(created, true);
  }
  // Any other open that would write or create is refused, including one that would truncate an
  // existing file.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0) return Failure(EINVAL);
  if (inode == nullptr) return Failure(ENOENT);
  return NewDescriptor(inode, false);
}

int FakeFileSystem::MakeTemporary(std::string& pattern, int) {
  const std::lock_guard lock(mutex_);
  if (Fails("MakeTemporary")) return -1;
  if (!pattern.ends_with("XXXXXX")) return Failure(EINVAL);
  // The counter moves on even when the call fails below, so a retry tries another name. The first
  // call turns "tXXXXXX" into "t000001"; the pattern is changed in place, so a retry needs a fresh
  // one.
  std::string number = std::to_string(nextTemporary_++);
  number.insert(0, 6 - std::min<size_t>(number.size(), 6), '0');
  pattern.replace(pattern.size() - 6, 6, number);
  const std::optional<Key> key = KeyOf(pattern);
  if (!key || !ParentIsDirectory(*key)) return Failure(ENOENT);
  if (Find(*key) != nullptr) return Failure(EEXIST);
  auto inode = std::make_shared<Inode>(Inode{false, {}, 0600});
  entries_[*key] = inode;
  return NewDescriptor(inode, true);
}

void FakeFileSystem::Release(int fd) {
  const auto found = descriptors_.find(fd);
  // Only the holder's own descriptor frees the lock; closing another descriptor of the same file
  // leaves it held.
  if (found == descriptors_.end() || found->second.inode->lockedBy != fd) return;
  found->second.inode->lockedBy = -1;
  lockReleased_.notify_all();
}

void FakeFileSystem::EndProcess() {
  const std::lock_guard lock(mutex_);
  // Release looks the descriptor up, so it must run before the map is cleared. Threads waiting in
  // Lock wake once the mutex is free, find their descriptor gone and fail with EBADF.
  for (const auto& descriptor : descriptors_) Release(descriptor.first);
  descriptors_.clear();
}

int FakeFileSystem::Close(int fd) {
  const std::lock_guard lock(mutex_);
  Release(fd);
  if (descriptors_.erase(fd) == 0) return Failure(EBADF);
  // As close(2): the descriptor is gone even when the call reports a failure.
  return Fails("Close") ? -1 : 0;
}

ssize_t FakeFileSystem::Write(int fd, const void* bytes, size_t count) {
  const std::lock_guard lock(mutex_);
  if (Fails("Write")) return -1;
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end() || !found->second.writable) return Failure(EBADF);
  if (interruptedWrites > 0) {
    --interruptedWrites;
    return Failure(EINTR);
  }
  // Room can be negative, as AddFile does not check the capacity; the clamp to 0 below keeps it
  // from turning into a huge size_t. With 10 bytes of capacity and 7 used, a write of 5 takes 3
  // and the next fails with ENOSPC. An empty write succeeds even on a full disk.
  const int64_t room = capacityBytes - BytesUsed();
  if (count > 0 && room <= 0) return Failure(ENOSPC);
  count = std::min({count, mostPerWrite, static_cast<size_t>(std::max<int64_t>(room, 0))});
  const auto* first = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t>& file = found->second.inode->bytes;
  // Writes have no position: they append to the inode, whichever descriptor they come through.
  file.insert(file.end(), first, first + count);
  return static_cast<ssize_t>(count);
}

ssize_t FakeFileSystem::ReadAt(int fd, void* bytes, size_t count, off_t position) {
  const std::lock_guard lock(mutex_);
  if (Fails("ReadAt")) return -1;
  if (beforeReadAt) {
    if (const int error = beforeReadAt(position); error != 0) return Failure(error);
  }
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end()) return Failure(EBADF);
  const std::vector<uint8_t>& file = found->second.inode->bytes;
  if (position < 0) return Failure(EINVAL);
  const auto at = static_cast<size_t>(position);
  // With 10 bytes in the file and readableBytes at 8, a read of 5 at position 6 gives 2 bytes, and
  // one at position 8 gives 0, the end of the file.
  const size_t end = std::min(file.size(), readableBytes);
  if (at >= end) return 0;
  count = std::min({count, end - at, mostPerRead});
  std::memcpy(bytes, file.data() + at, count);
  return static_cast<ssize_t>(count);
}

int FakeFileSystem::FileStatus(int fd, struct stat& status) {
  const std::lock_guard lock(mutex_);
  if (Fails("FileStatus")) return -1;
  const auto found = descriptors_.find(fd);
  return found == descriptors_.end() ? Failure(EBADF) : Describe(found->second.inode, status);
}

int FakeFileSystem::PathStatus(const char* path, struct stat& status) {
  const std::lock_guard lock(mutex_);
  return Fails("PathStatus") ? -1 : StatusOf(path, status);
}

int FakeFileSystem::LinkStatus(const char* path, struct stat& status) {
  const std::lock_guard lock(mutex_);
  // No symbolic links here: the entry is what it names.
  return Fails("LinkStatus") ? -1 : StatusOf(path, status);
}

int FakeFileSystem::ChangeMode(int fd, mode_t mode) {
  const std::lock_guard lock(mutex_);
  if (Fails("ChangeMode")) return -1;
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end()) return Failure(EBADF);
  found->second.inode->mode = mode & 07777;
  return 0;
}

mode_t FakeFileSystem::CurrentUmask() {
  const std::lock_guard lock(mutex_);
  return umask;
}

int FakeFileSystem::ReadDirectory(const char* path, std::vector<files::DirectoryEntry>& entries) {
  const std::lock_guard lock(mutex_);
  if (Fails("ReadDirectory")) return -1;
  const std::optional<Key> key = KeyOf(path);
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  if (inode == nullptr) return Failure(ENOENT);
  if (!inode->directory) return Failure(ENOTDIR);
  entries.push_back({".", DT_DIR});
  entries.push_back({"..", DT_DIR});
  // Names takes the mutex again, which works because it is recursive. For the working directory
  // the key is "", which KeyOf refuses and Names turns back into "".
  for (const std::string& name : Names(*key)) {
    const bool directory = Find(key->empty() ? name : *key + "/" + name)->directory;
    entries.push_back({name, static_cast<unsigned char>(directory ? DT_DIR : DT_REG)});
  }
  return 0;
}

// Gives an inode one more name and never replaces an entry. LinkAt and RenameNoReplace both end
// here, so they share its ENOENT and EEXIST.
int FakeFileSystem::Link(const std::shared_ptr<Inode>& inode, const char* to) {
  const std::optional<Key> key = KeyOf(to);
  if (!key || !ParentIsDirectory(*key)) return Failure(ENOENT);
  if (Find(*key) != nullptr) return Failure(EEXIST);
  entries_[*key] = inode;
  return 0;
}

int FakeFileSystem::LinkAt(int fromDirectory, const char* from, const char* to, int flags) {
  const std::lock_guard lock(mutex_);
  if (Fails("LinkAt")) return -1;
  const std::string_view source = from;
  if ((flags & AT_EMPTY_PATH) != 0 && source.empty()) {
    const auto found = descriptors_.find(fromDirectory);
    if (found == descriptors_.end()) return Failure(EBADF);
    if (!emptyPathLinks) return Failure(ENOENT);
    return Link(found->second.inode, to);
  }
  // The other way to name an open file: "/proc/self/fd/100" with AT_SYMLINK_FOLLOW links
  // descriptor 100. This must come before the lookup by key, as KeyOf refuses absolute paths.
  if (source.starts_with(kSelfFd) && (flags & AT_SYMLINK_FOLLOW) != 0) {
    const auto found = descriptors_.find(std::stoi(std::string(source.substr(kSelfFd.size()))));
    if (found == descriptors_.end()) return Failure(ENOENT);
    return Link(found->second.inode, to);
  }
  const std::optional<Key> key = fromDirectory == AT_FDCWD ? KeyOf(source) : std::nullopt;
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  if (inode == nullptr) return Failure(ENOENT);
  if (inode->directory || !hardLinks) return Failure(EPERM);
  return Link(inode, to);
}

int FakeFileSystem::RenameNoReplace(const char* from, const char* to) {
  const std::lock_guard lock(mutex_);
  if (Fails("RenameNoReplace")) return -1;
  if (!renamesWithoutReplacing) return Failure(EINVAL);
  const std::optional<Key> key = KeyOf(from);
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  if (inode == nullptr) return Failure(ENOENT);
  // The new name is made before the old one goes, so a failed link leaves the source in place with
  // errno already set. Renaming a file to itself fails with EEXIST.
  if (Link(inode, to) != 0) return -1;
  entries_.erase(*key);
  return 0;
}

int FakeFileSystem::Rename(const char* from, const char* to) {
  const std::lock_guard lock(mutex_);
  if (Fails("Rename")) return -1;
  const std::optional<Key> fromKey = KeyOf(from), toKey = KeyOf(to);
  const std::shared_ptr<Inode> inode = fromKey ? Find(*fromKey) : nullptr;
  if (inode == nullptr || !toKey || !ParentIsDirectory(*toKey)) return Failure(ENOENT);
  const std::shared_ptr<Inode> replaced = Find(*toKey);
  // As rename(2) does, two names of the same file are both left in place; going on would drop the
  // source name.
  if (replaced == inode) return 0;
  if (replaced != nullptr && replaced->directory != inode->directory)
    return Failure(replaced->directory ? EISDIR : ENOTDIR);
  entries_.erase(*fromKey);
  entries_[*toKey] = inode;
  return 0;
}

int FakeFileSystem::Lock(int fd, int operation) {
  std::unique_lock lock(mutex_);
  if (Fails("Lock")) return -1;
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end()) return Failure(EBADF);
  if (!locks) return Failure(ENOLCK);
  if ((operation & LOCK_UN) != 0) {
    Release(fd);
    return 0;
  }
  // A copy of the pointer, because the wait below gives up the mutex and another thread may then
  // erase the descriptor.
  const std::shared_ptr<Inode> inode = found->second.inode;
  // Locks belong to a descriptor, as with flock: two descriptors of one file shut each other out,
  // while the holder may ask again. Shared and exclusive requests are treated alike. A release
  // wakes every waiter and one takes the lock, so the others must test again.
  while (inode->lockedBy != -1 && inode->lockedBy != fd) {
    if ((operation & LOCK_NB) != 0) return Failure(EWOULDBLOCK);
    lockReleased_.wait(lock);
    // Closed meanwhile by another thread.
    if (descriptors_.count(fd) == 0) return Failure(EBADF);
  }
  inode->lockedBy = fd;
  return 0;
}

int FakeFileSystem::Unlink(const char* path) {
  const std::lock_guard lock(mutex_);
  if (Fails("Unlink")) return -1;
  const std::optional<Key> key = KeyOf(path);
  const std::shared_ptr<Inode> inode = key ? Find(*key) : nullptr;
  if (inode == nullptr) return Failure(ENOENT);
  if (inode->directory) return Failure(EISDIR);
  // Only the name goes; open descriptors still read and write the file.
  entries_.erase(*key);
  return 0;
}

int FakeFileSystem::MakeDirectory(const char* path, mode_t mode) {
  const std::lock_guard lock(mutex_);
  if (Fails("MakeDirectory")) return -1;
  const std::optional<Key> key = KeyOf(path);
  // The working directory itself counts as existing, and so does a path that KeyOf refuses.
  if (!key || key->empty() || Find(*key) != nullptr) return Failure(EEXIST);
  if (!ParentIsDirectory(*key)) return Failure(ENOENT);
  entries_[*key] = std::make_shared<Inode>(Inode{true, {}, static_cast<mode_t>(mode & ~umask)});
  return 0;
}

int FakeFileSystem::FileSystemType(const char* path, int64_t& type) {
  const std::lock_guard lock(mutex_);
  if (Fails("FileSystemType")) return -1;
  const std::optional<Key> key = KeyOf(path);
  if (!key || Find(*key) == nullptr) return Failure(ENOENT);
  // The path must exist, but the type is the same throughout the tree.
  type = fileSystemType;
  return 0;
}

}  // namespace torven::testing
