#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"

namespace torven::files {
namespace {

// The named temporaries: ".torven-XXXXXX", and on FUSE for a plain short name "TORVENXX.TMP" in
// capitals (FinalName), so that no long name is renamed there. Both tell a user whose they are.
constexpr std::string_view kTemporaryPrefix = ".torven-";
constexpr std::string_view kShortPrefix = "TORVEN";
constexpr std::string_view kShortSuffix = ".TMP";
constexpr int64_t kFuseSuperMagic = 0x65735546;

// `left`: a file that a failure may have left part written, where it could not be removed (a FUSE
// file system whose daemon died): the user is told which.
[[noreturn]] void ThrowCannotWrite(const std::string& what, int error, std::string left = {}) {
  if (left.starts_with("./")) left.erase(0, 2);
  throw Fault(FaultKind::kCannotWrite,
              what + ": " + std::strerror(error) +
                  (left.empty() ? "" : "; " + left + " may be left incomplete"));
}

// Returns 0 or the errno of the first failure.
int WriteAll(FileSystem& fileSystem, int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = fileSystem.Write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

// Links the unnamed file `fd` as `path`; 0 or the errno.
int LinkUnnamed(FileSystem& fileSystem, int fd, const std::string& path) {
  if (fileSystem.LinkAt(fd, "", path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Kernels that keep AT_EMPTY_PATH for CAP_DAC_READ_SEARCH answer ENOENT; the descriptor's entry
  // in /proc links the same file without it (and gives ENOENT again for a missing directory).
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (fileSystem.LinkAt(AT_FDCWD, self.c_str(), path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// How a file system says it does not do a thing at all (a link, a rename that must not replace),
// as opposed to failing at it.
bool Refused(int error) {
  return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Closes the descriptor that holds a temporary's lock, before the temporary is removed: a file
// removed while it is open is only renamed out of sight by FUSE (and NFS), and a rename is what
// some FAT file systems in user space get wrong.
void ReleaseHold(FileSystem& fileSystem, int& holdFd) {
  if (holdFd >= 0) fileSystem.Close(holdFd);
  holdFd = -1;
}

// Fills `bytes` from the start of `fd`; 0 or the errno.
int ReadAll(FileSystem& fileSystem, int fd, std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        fileSystem.ReadAt(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the temporary is ours: nothing else cuts it short
    done += static_cast<size_t>(got);
  }
  return 0;
}

// Where a file system has neither hard links nor renames that refuse to replace (FUSE FAT and
// exFAT): `path` is created exclusively, so nothing is replaced, and the temporary's bytes move
// into it; the temporary goes first, so that the file takes no more room than it needs. Every
// signal but a fault of the program's own is held back meanwhile, so none can end the program
// while `path` holds part of the file; on any failure `path` is removed again. `temporary` is
// cleared once the temporary is gone, `holdFd` released before, `left` set to `path` when part of
// the file may stay there. 0 or the errno (EEXIST: the name is taken, nothing changed).
int CreateExclusively(FileSystem& fileSystem, std::string& temporary, int& holdFd,
                      const std::string& path, std::string& left) {
  const int from = fileSystem.Open(temporary.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (from < 0) return errno;
  struct stat status {};
  std::vector<uint8_t> bytes;
  int error = fileSystem.FileStatus(from, status) != 0 ? errno : 0;
  if (error == 0) {
    bytes.resize(static_cast<size_t>(status.st_size));
    error = ReadAll(fileSystem, from, bytes);
  }
  fileSystem.Close(from);
  if (error != 0) return error;

  const SignalsHeld held;
  // The open applies the umask to 0666, as for any new file of the user.
  const int to = fileSystem.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (to < 0) return errno;
  ReleaseHold(fileSystem, holdFd);
  if (fileSystem.Unlink(temporary.c_str()) == 0) {
    temporary.clear();
    error = WriteAll(fileSystem, to, bytes);
  } else {
    error = errno;
  }
  struct stat written {};
  if (error == 0 && fileSystem.FileStatus(to, written) != 0) error = errno;
  if (error == 0 && written.st_size != status.st_size) error = EIO;
  if (fileSystem.Close(to) != 0 && error == 0) error = errno;
  if (error != 0 && fileSystem.Unlink(path.c_str()) != 0 && errno != ENOENT) left = path;
  return error;
}

// A lock on a directory that every run takes to make or clear a named temporary there, or to move
// one into its name where nothing but a rename that replaces can do that: one run at a time looks
// and acts. It ends with the process, however the process ends.
class DirectoryLock {
 public:
  // Waits for the runs that hold it; throws Fault::Stopped when a stop signal comes meanwhile.
  DirectoryLock(FileSystem& fileSystem, const std::string& directory) : fileSystem_(fileSystem) {
    fd_ = fileSystem_.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd_ < 0) return;
    while (fileSystem_.Lock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) {
        if (StopSignal() == 0) continue;
        fileSystem_.Close(fd_);
        ThrowIfStopped();
      }
      fileSystem_.Close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) fileSystem_.Close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  /// False where the file system keeps no locks: nothing can be said of another run's files.
  bool Held() const { return fd_ >= 0; }

 private:
  FileSystem& fileSystem_;
  int fd_ = -1;
};

// On FUSE only the short temporaries are held (FinalName), elsewhere only the others are made.
bool IsTemporaryName(std::string_view name, bool fuse) {
  if (!fuse)
    return name.size() == kTemporaryPrefix.size() + 6 && name.starts_with(kTemporaryPrefix);
  // FAT answers a short name in either case.
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.size() == kShortPrefix.size() + 2 + kShortSuffix.size() &&
         upper.starts_with(kShortPrefix) && upper.ends_with(kShortSuffix) &&
         std::isalnum(static_cast<unsigned char>(upper[kShortPrefix.size()])) &&
         std::isalnum(static_cast<unsigned char>(upper[kShortPrefix.size() + 1]));
}

// Creates a new temporary "TORVENXX.TMP" in `directory`, its name in `name`: a descriptor or -1
// with errno (EEXIST when every name tried was taken).
int MakeShortTemporary(FileSystem& fileSystem, const std::string& directory, std::string& name) {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const unsigned pick = random();
    name = directory + "/" + std::string(kShortPrefix) + kLetters[pick % kLetters.size()] +
           kLetters[pick / kLetters.size() % kLetters.size()] + std::string(kShortSuffix);
    const int fd = fileSystem.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the named temporaries in `directory` that no run holds any more: each run holds a lock
// on its own for as long as it lives, so one that can be locked was left by a run that has ended
// (a SIGKILL, a crash). Called with the directory locked, so none is being made meanwhile;
// `fuse`: the directory is on FUSE.
void RemoveDeadTemporaries(FileSystem& fileSystem, const std::string& directory, bool fuse) {
  std::vector<DirectoryEntry> entries;
  if (fileSystem.ReadDirectory(directory.c_str(), entries) != 0) return;
  for (const DirectoryEntry& entry : entries) {
    if (!IsTemporaryName(entry.name, fuse)) continue;
    const std::string path = directory + "/" + entry.name;
    struct stat status {};
    if (fileSystem.LinkStatus(path.c_str(), status) != 0 || !S_ISREG(status.st_mode)) continue;
    const int fd = fileSystem.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    const bool dead = fileSystem.Lock(fd, LOCK_EX | LOCK_NB) == 0;
    fileSystem.Close(fd);
    // No run can take the name meanwhile: temporaries are made with the directory locked.
    if (dead) fileSystem.Unlink(path.c_str());
  }
}

// Where nothing but a rename that replaces can give the file its name: with the directory locked,
// so that no other run moves a file in between, the name is looked at and the temporary renamed
// to it when it is free. 0, EEXIST when it is taken, ENOLCK where there are no locks, or the errno;
// `left` is set to `path` when the rename failed in a way that may have left part of it there.
int RenameUnderLock(FileSystem& fileSystem, const std::string& directory, std::string& temporary,
                    const std::string& path, std::string& left) {
  const DirectoryLock lock(fileSystem, directory);
  if (!lock.Held()) return ENOLCK;
  struct stat status {};
  if (fileSystem.LinkStatus(path.c_str(), status) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (fileSystem.Rename(temporary.c_str(), path.c_str()) == 0) {
    temporary.clear();
    return 0;
  }
  const int error = errno;
  if (fileSystem.LinkStatus(path.c_str(), status) == 0 || errno != ENOENT) left = path;
  return error;
}

// Gives the named temporary `temporary` in `directory` the name `path` without replacing anything
// and removes the temporary name; 0 or the errno, `left` as for CreateExclusively.
// `createExclusively`: where links and renames that refuse to replace are refused, no rename.
int LinkNamed(FileSystem& fileSystem, const std::string& directory, std::string& temporary,
              int& holdFd, const std::string& path, bool createExclusively, std::string& left) {
  // A hard link never replaces an existing entry, so a file that appeared since the name was
  // chosen stays untouched.
  if (fileSystem.LinkAt(AT_FDCWD, temporary.c_str(), path.c_str(), 0) == 0) {
    ReleaseHold(fileSystem, holdFd);
    fileSystem.Unlink(temporary.c_str());
    return 0;
  }
  int error = errno;
  if (!Refused(error)) return error;
  // File systems without hard links: a rename that refuses to replace does the same.
  if (fileSystem.RenameNoReplace(temporary.c_str(), path.c_str()) == 0) return 0;
  error = errno;
  if (!Refused(error)) return error;
  // FUSE FAT and exFAT: a rename that replaces, with every other run kept out, so that even a
  // SIGKILL leaves no part of a file under its name; where there are no locks either, the
  // exclusive create, as for a name that may be long on FUSE (FinalName).
  if (createExclusively) return CreateExclusively(fileSystem, temporary, holdFd, path, left);
  error = RenameUnderLock(fileSystem, directory, temporary, path, left);
  return error == ENOLCK ? CreateExclusively(fileSystem, temporary, holdFd, path, left) : error;
}

}  // namespace

PendingFile::PendingFile(std::span<const uint8_t> bytes, const std::string& directory,
                         const std::string& what, FileSystem& fileSystem, FinalName finalName)
    : fileSystem_(fileSystem) {
  // The open applies the umask to 0666, as for any new file of the user.
  int fd = fileSystem_.Open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    directory_ = directory;
    temporaryName_ = directory + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
    int64_t type = 0;
    const bool fuse =
        fileSystem_.FileSystemType(directory.c_str(), type) == 0 && type == kFuseSuperMagic;
    createExclusively_ = fuse && finalName != FinalName::kPlainShort;
    if (createExclusively_) {
      // Neither locked nor held: every extra call on such a folder is one more for a FAT file
      // system in user space to get wrong, and the cleaning of temporaries there takes only the
      // short ones, which are held.
      fd = fileSystem_.MakeTemporary(temporaryName_, O_CLOEXEC);
    } else {
      // Made and locked with the directory locked: another run that clears the temporaries of
      // runs that ended never sees this one before it is held.
      const DirectoryLock lock(fileSystem_, directory);
      if (lock.Held()) RemoveDeadTemporaries(fileSystem_, directory, fuse);
      fd = fuse ? MakeShortTemporary(fileSystem_, directory, temporaryName_)
                : fileSystem_.MakeTemporary(temporaryName_, O_CLOEXEC);
      // The lock is held through a descriptor of its own, so that the one written through is
      // closed, and its failure seen, before the file is published.
      if (fd >= 0 && lock.Held()) {
        holdFd_ = fileSystem_.Open(temporaryName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (holdFd_ >= 0 && fileSystem_.Lock(holdFd_, LOCK_EX | LOCK_NB) != 0) {
          fileSystem_.Close(holdFd_);
          holdFd_ = -1;
        }
      }
    }
    if (fd < 0) {
      const int error = errno;
      temporaryName_.clear();
      ThrowCannotWrite(what + " cannot be created in " +
                           (directory == "." ? "the working directory" : directory),
                       error);
    }
    // mkstemp makes the file private; give it the mode any new file of the user gets. Some file
    // systems refuse modes altogether, which is no reason to fail.
    (void)fileSystem_.ChangeMode(fd, 0666 & ~fileSystem_.CurrentUmask());
  }
  int error = WriteAll(fileSystem_, fd, bytes);
  if (error == 0 && temporaryName_.empty()) {
    unnamedFd_ = fd;
    return;
  }
  if (fileSystem_.Close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::string left;
    ReleaseHold(fileSystem_, holdFd_);
    if (!temporaryName_.empty() && fileSystem_.Unlink(temporaryName_.c_str()) != 0 &&
        errno != ENOENT)
      left = temporaryName_;
    temporaryName_.clear();
    ThrowCannotWrite(what + " cannot be written", error, left);
  }
}

std::unique_ptr<PendingFile> PendingFile::Unnamed(std::span<const uint8_t> bytes,
                                                  const std::string& directory,
                                                  FileSystem& fileSystem) {
  // No memory for it is one more way to fail: a worker's caller goes on without it.
  std::unique_ptr<PendingFile> pending(new (std::nothrow) PendingFile(fileSystem));
  if (pending == nullptr) return nullptr;
  pending->unnamedFd_ = fileSystem.Open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // Closing the descriptor is all it takes to leave nothing.
  if (pending->unnamedFd_ < 0 || WriteAll(fileSystem, pending->unnamedFd_, bytes) != 0) {
    return nullptr;
  }
  return pending;
}

PendingFile::~PendingFile() {
  if (unnamedFd_ >= 0) fileSystem_.Close(unnamedFd_);
  ReleaseHold(fileSystem_, holdFd_);
  if (!published_ && !temporaryName_.empty()) fileSystem_.Unlink(temporaryName_.c_str());
}

bool PendingFile::PublishAs(std::string_view name) {
  const std::string path(name);
  const std::string what = path + " cannot be written";
  if (published_) throw Fault(FaultKind::kCannotWrite, what + ": the file is already published");
  if (path.find('\0') != path.npos)
    throw Fault(FaultKind::kCannotWrite, what + ": the name holds a NUL byte");
  std::string left;
  const int error = unnamedFd_ >= 0 ? LinkUnnamed(fileSystem_, unnamedFd_, path)
                                    : LinkNamed(fileSystem_, directory_, temporaryName_, holdFd_,
                                                path, createExclusively_, left);
  if (error == EEXIST) return false;
  if (error != 0) ThrowCannotWrite(what, error, left);
  published_ = true;
  for (int* fd : {&unnamedFd_, &holdFd_}) {
    if (*fd >= 0) fileSystem_.Close(*fd);
    *fd = -1;
  }
  return true;
}

}  // namespace torven::files
