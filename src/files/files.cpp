/*
 * Tells whether input files are there and puts the reason into words when one cannot be used.
 * FileExists and FindInput resolve a name component by component, while FilesExist looks many
 * names up in one listing of the working directory. FindInput yields the InputProblem that
 * InputProblemText turns into a sentence.
 */
#include "files/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "files/detail/dos_names.h"
#include "files/detail/open_readable.h"

namespace torven::files {

bool FileExists(std::string_view name, FileSystem& fileSystem) {
  return detail::FindRegularFile(name, detail::Wildcards::kInLastComponent, fileSystem).has_value();
}

std::string InputProblemText(std::string_view name, const InputProblem& problem) {
  const std::string named(name);
  switch (problem.fault) {
    case InputFault::kMissing:
      return named + " does not exist";
    case InputFault::kNotRegularFile:
      return named + " is not a regular file";
    case InputFault::kLinkLoop:
      return named + " leads through a loop of symbolic links";
    case InputFault::kCannotOpen:
      return named + " cannot be opened: " + problem.reason;
    case InputFault::kCannotRead:
      break;
  }
  return named + " cannot be read: " + problem.reason;
}

std::optional<InputProblem> FindInput(std::string_view name, FileSystem& fileSystem) {
  if (FileExists(name, fileSystem)) return std::nullopt;
  // A pattern that matches no file is not there, even where a file is spelt as the pattern.
  if (detail::FindRegularFile(name, detail::Wildcards::kLiteral, fileSystem)) return InputProblem{};
  const std::string path = detail::LikeliestPath(name, fileSystem);
  // A default InputProblem has the fault kMissing.
  if (path.empty()) return InputProblem{};
  // A link that leads nowhere names nothing: ENOENT.
  struct stat status {};
  if (fileSystem.PathStatus(path.c_str(), status) != 0) return detail::ProblemOfError(errno);
  // A regular file at this point is one the searches above did not find, so it is still reported
  // as missing.
  return InputProblem{S_ISREG(status.st_mode) ? InputFault::kMissing : InputFault::kNotRegularFile,
                      {}};
}

std::vector<bool> FilesExist(std::span<const std::string> names, FileSystem& fileSystem) {
  std::vector<std::string> here = detail::RegularFilesHereFolded(fileSystem);
  // binary_search needs sorted names, folded the same way on both sides: "1.pac" on disk and
  // "1.Pac" asked for meet as "1.PAC".
  std::sort(here.begin(), here.end());
  std::vector<bool> exist;
  exist.reserve(names.size());
  for (const std::string& name : names) {
    exist.push_back(std::binary_search(here.begin(), here.end(), detail::FoldedName(name)));
  }
  return exist;
}

}  // namespace torven::files
