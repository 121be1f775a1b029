#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"

namespace torven::files {
namespace {

[[noreturn]] void ThrowCannotWrite(const std::string& what, int error) {
  throw Fault(FaultKind::kCannotWrite, what + ": " + std::strerror(error));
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
// cleared once the temporary is gone. 0 or the errno (EEXIST: the name is taken, nothing changed).
int CreateExclusively(FileSystem& fileSystem, std::string& temporary, const std::string& path) {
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
  if (error != 0) fileSystem.Unlink(path.c_str());
  return error;
}

// Gives the named temporary `temporary` the name `path` without replacing anything and removes
// the temporary name; 0 or the errno.
int LinkNamed(FileSystem& fileSystem, std::string& temporary, const std::string& path) {
  // A hard link never replaces an existing entry, so a file that appeared since the name was
  // chosen stays untouched.
  if (fileSystem.LinkAt(AT_FDCWD, temporary.c_str(), path.c_str(), 0) == 0) {
    fileSystem.Unlink(temporary.c_str());
    return 0;
  }
  int error = errno;
  if (!Refused(error)) return error;
  // File systems without hard links: a rename that refuses to replace does the same.
  if (fileSystem.RenameNoReplace(temporary.c_str(), path.c_str()) == 0) return 0;
  error = errno;
  return Refused(error) ? CreateExclusively(fileSystem, temporary, path) : error;
}

}  // namespace

PendingFile::PendingFile(std::span<const uint8_t> bytes, const std::string& directory,
                         const std::string& what, FileSystem& fileSystem)
    : fileSystem_(fileSystem) {
  // The open applies the umask to 0666, as for any new file of the user.
  int fd = fileSystem_.Open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    temporaryName_ = directory + "/.torven-XXXXXX";
    fd = fileSystem_.MakeTemporary(temporaryName_, O_CLOEXEC);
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
    if (!temporaryName_.empty()) fileSystem_.Unlink(temporaryName_.c_str());
    ThrowCannotWrite(what + " cannot be written", error);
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
  if (!published_ && !temporaryName_.empty()) fileSystem_.Unlink(temporaryName_.c_str());
}

bool PendingFile::PublishAs(std::string_view name) {
  const std::string path(name);
  const std::string what = path + " cannot be written";
  if (published_) throw Fault(FaultKind::kCannotWrite, what + ": the file is already published");
  if (path.find('\0') != path.npos)
    throw Fault(FaultKind::kCannotWrite, what + ": the name holds a NUL byte");
  const int error = unnamedFd_ >= 0 ? LinkUnnamed(fileSystem_, unnamedFd_, path)
                                    : LinkNamed(fileSystem_, temporaryName_, path);
  if (error == EEXIST) return false;
  if (error != 0) ThrowCannotWrite(what, error);
  published_ = true;
  if (unnamedFd_ >= 0) fileSystem_.Close(unnamedFd_);
  unnamedFd_ = -1;
  return true;
}

}  // namespace torven::files
