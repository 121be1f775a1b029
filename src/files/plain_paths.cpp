/*
 * Asks whether a path is taken and makes directories, giving failures as text.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"

namespace torven::files {

bool EntryExists(const std::string& path, FileSystem& fileSystem) {
  struct stat status {};
  // A dangling symbolic link counts too, as the link itself is examined.
  return fileSystem.LinkStatus(path.c_str(), status) == 0;
}

std::string MakeDirectoryUnlessThere(const std::string& path, FileSystem& fileSystem) {
  const bool made = fileSystem.MakeDirectory(path.c_str(), 0777) == 0;
  // Saved now, since the status call below may overwrite errno.
  const int error = made ? 0 : errno;
  struct stat status {};
  if (fileSystem.PathStatus(path.c_str(), status) == 0 && S_ISDIR(status.st_mode)) return "";
  if (error == 0 || error == EEXIST) return "it is not a directory";
  return std::strerror(error);
}

}  // namespace torven::files
