/*
 * Answers questions about which names exist, without opening the files. Single names go through
 * the path search in detail, while FilesExist folds one directory listing and looks each name up
 * in it.
 */
#include "files/files.h"

#include <sys/stat.h>

#include <algorithm>

#include "files/dos_names.h"

namespace torven::files {

bool FileExists(std::string_view name, FileSystem& fileSystem) {
  return detail::FindRegularFile(name, detail::Wildcards::kInLastComponent, fileSystem).has_value();
}

bool NamesNoRegularFile(std::string_view name, FileSystem& fileSystem) {
  // Must come first: LikeliestPath would settle on a directory "a.pac" even where a regular file
  // "A.PAC" matches.
  if (detail::FindRegularFile(name, detail::Wildcards::kLiteral, fileSystem)) return false;
  const std::string path = detail::LikeliestPath(name, fileSystem);
  struct stat status {};
  // A link that leads nowhere names nothing.
  return !path.empty() && fileSystem.PathStatus(path.c_str(), status) == 0 &&
         !S_ISREG(status.st_mode);
}

std::vector<bool> FilesExist(std::span<const std::string> names, FileSystem& fileSystem) {
  std::vector<std::string> here = detail::RegularFilesHereFolded(fileSystem);
  std::sort(here.begin(), here.end());
  std::vector<bool> exist;
  exist.reserve(names.size());
  for (const std::string& name : names) {
    // The binary search relies on the sort above and on both sides being folded alike.
    exist.push_back(std::binary_search(here.begin(), here.end(), detail::FoldedName(name)));
  }
  return exist;
}

}  // namespace torven::files
