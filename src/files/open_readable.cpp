/*
 * Turns a DOS name into an open descriptor and a size. TryOpenReadable finds the path, opens it
 * and only then checks the kind of file on the descriptor, so the check holds for the very file
 * that is read. OpenReadable wraps it and turns a reason into a Fault.
 */
#include "files/open_readable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/fault.h"
#include "files/dos_names.h"

namespace torven::files::detail {

std::optional<std::string> TryOpenReadable(std::string_view name, FileSystem& fileSystem,
                                           OpenedFile& opened) {
  if (name.find_first_of("*?") != name.npos) return "the name holds wildcard characters";
  std::optional<std::string> found = FindRegularFile(name, Wildcards::kLiteral, fileSystem);
  std::string path = found ? *found : LikeliestPath(name, fileSystem);
  // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
  const int fd = fileSystem.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  // An empty path comes from an empty name or one holding a NUL, and is reported as a missing
  // file.
  if (fd < 0) return std::strerror(path.empty() ? ENOENT : errno);
  struct stat status {};
  // The conditions run in order, since `status` is filled only if FileStatus succeeded.
  int error = fileSystem.FileStatus(fd, status) != 0 ? errno
              : S_ISDIR(status.st_mode)              ? EISDIR
              : !S_ISREG(status.st_mode)             ? -1
                                                     : 0;
  if (error != 0) {
    fileSystem.Close(fd);
    return error < 0 ? "it is not a regular file" : std::strerror(error);
  }
  // Set only on success, so after a failure the caller's `opened` is as it was.
  opened.fd = fd;
  opened.size = status.st_size;
  return std::nullopt;
}

OpenedFile OpenReadable(std::string_view name, FileSystem& fileSystem) {
  OpenedFile opened;
  if (std::optional<std::string> reason = TryOpenReadable(name, fileSystem, opened))
    throw Fault(FaultKind::kCannotRead, std::string(name) + " cannot be opened: " + *reason);
  return opened;
}

}  // namespace torven::files::detail
