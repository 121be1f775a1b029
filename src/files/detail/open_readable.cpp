/*
 * Opens an input file by its DOS name and sorts failures into the kinds of InputProblem.
 * TryOpenReadable opens the path found by the search, or the likeliest one, so that the system
 * supplies the reason; on success the caller owns the descriptor.
 */
#include "files/detail/open_readable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/detail/dos_names.h"

namespace torven::files::detail {

InputProblem ProblemOfError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {InputFault::kMissing, {}};
    case ELOOP:
      return {InputFault::kLinkLoop, {}};
    case EISDIR:
      return {InputFault::kNotRegularFile, {}};
    default:
      return {InputFault::kCannotOpen, std::strerror(error)};
  }
}

std::optional<InputProblem> TryOpenReadable(std::string_view name, FileSystem& fileSystem,
                                            OpenedFile& opened) {
  if (name.find_first_of("*?") != name.npos)
    return InputProblem{InputFault::kCannotOpen, "the name holds a wildcard (* or ?)"};
  std::optional<std::string> found = FindRegularFile(name, Wildcards::kLiteral, fileSystem);
  std::string path = found ? *found : LikeliestPath(name, fileSystem);
  // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
  const int fd = fileSystem.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  // An empty path comes from a name that is empty or holds a NUL, and counts as missing whatever
  // errno says.
  if (fd < 0) return ProblemOfError(path.empty() ? ENOENT : errno);
  struct stat status {};
  std::optional<InputProblem> problem;
  // The check is made on the descriptor, so it judges the file actually opened, even if the path
  // has changed since the search.
  if (fileSystem.FileStatus(fd, status) != 0) {
    problem = InputProblem{InputFault::kCannotOpen, std::strerror(errno)};
  } else if (!S_ISREG(status.st_mode)) {
    problem = InputProblem{InputFault::kNotRegularFile, {}};
  }
  if (problem) {
    fileSystem.Close(fd);
    return problem;
  }
  opened.fd = fd;
  opened.size = status.st_size;
  return std::nullopt;
}

}  // namespace torven::files::detail
