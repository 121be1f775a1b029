#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fault.h"
#include "files/files.h"

namespace torven::files {
namespace {

[[noreturn]] void ThrowCannotWrite(const std::string& what, const std::string& reason) {
  throw Fault(FaultKind::kCannotWrite, what + ": " + reason);
}

// Returns 0 or the errno of the first failure.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

PendingFile::PendingFile(std::span<const uint8_t> bytes) : temporaryName_(".torven-XXXXXX") {
  int fd = mkstemp(temporaryName_.data());
  if (fd < 0) {
    ThrowCannotWrite("PAC file cannot be created in the working directory", std::strerror(errno));
  }
  // mkstemp makes the file private; give it the mode any new file of the user gets. Some file
  // systems refuse modes altogether, which is no reason to fail.
  (void)fchmod(fd, 0666 & ~CurrentUmask());
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(temporaryName_.c_str());
    ThrowCannotWrite("PAC file cannot be written", std::strerror(error));
  }
}

PendingFile::~PendingFile() {
  if (!published_) unlink(temporaryName_.c_str());
}

bool PendingFile::PublishAs(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (published_)
    ThrowCannotWrite(std::string(name) + " cannot be written", "the file is already published");
  if (path.find('\0') != path.npos)
    ThrowCannotWrite(std::string(name) + " cannot be written", "the name holds a NUL byte");
  // A hard link never replaces an existing entry, so a file that appeared since the name was
  // chosen stays untouched.
  if (link(temporaryName_.c_str(), path.c_str()) == 0) {
    published_ = true;
    unlink(temporaryName_.c_str());
    return true;
  }
  int error = errno;
  if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
    // File systems without hard links: a rename that refuses to replace does the same.
    if (renameat2(AT_FDCWD, temporaryName_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) ==
        0) {
      published_ = true;
      return true;
    }
    error = errno;
  }
  if (error == EEXIST) return false;
  ThrowCannotWrite(std::string(name) + " cannot be written", std::strerror(error));
}

}  // namespace torven::files
