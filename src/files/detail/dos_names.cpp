/*
 * Resolves names written the DOS way, with either slash, any letter case and wildcards, to paths
 * on a case-sensitive file system. Parse splits a name into a root and components, and
 * FindRegularFile walks them from that root, asking Resolve for one entry per level; Resolve takes
 * its candidates from OtherMatches. LikeliestPath walks the same way but accepts entries of any
 * kind and keeps going where nothing matches. No result is kept between calls, so an answer holds
 * only for the moment of the search.
 */
#include "files/detail/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace torven::files::detail {
namespace {

// Folds ASCII letters alone and ignores the locale, so the bytes of accented letters in UTF-8
// names must match exactly.
char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// Walks pattern and entry side by side, remembering just the latest star. On a mismatch that star
// takes one more character and matching resumes behind it, which needs no recursion. For "*AB"
// against "AAB" the star first takes nothing, B fails against the second A, then the star takes
// one A and the rest fits.
bool MatchesGlob(std::string_view pattern, std::string_view entry) {
  size_t p = 0;
  size_t e = 0;
  size_t starAt = std::string_view::npos;
  size_t starEntry = 0;
  while (e < entry.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(entry[e]))) {
      ++p;
      ++e;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starEntry = e;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      e = ++starEntry;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The entry is used up here, so whatever is left of the pattern after its trailing stars has
  // nothing to match.
  return p == pattern.size();
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != text.npos;
}

struct ParsedName {
  std::string root;  // "/" or "."
  std::vector<std::string> components;
  bool trailingSeparator = false;
};

// Empty components are dropped, so "A//B\C" gives A, B and C under ".". The trailing separator is
// recorded because the components no longer show it, and it decides whether the name can mean a
// file.
ParsedName Parse(std::string_view name) {
  ParsedName parsed;
  // One character, assigned as such: a literal here trips a false -Wrestrict in GCC 12 at -O3.
  parsed.root.assign(1, (!name.empty() && (name[0] == '/' || name[0] == '\\')) ? '/' : '.');
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parsed.components.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next component
      // is collected.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parsed.components.push_back(std::move(current));
  parsed.trailingSeparator = !name.empty() && (name.back() == '/' || name.back() == '\\');
  return parsed;
}

std::string Join(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  // back() needs a directory that is not empty; the callers start from the root Parse sets, which
  // is one character long.
  if (path.back() != '/') path += '/';
  path += entry;
  return path;
}

bool IsRegularFile(FileSystem& fileSystem, const std::string& path) {
  struct stat status {};
  return fileSystem.PathStatus(path.c_str(), status) == 0 && S_ISREG(status.st_mode);
}

// Looks at the entry itself without following it, so a dangling link counts as existing here,
// unlike in IsRegularFile and IsDirectory.
bool EntryExists(FileSystem& fileSystem, const std::string& path) {
  struct stat status {};
  return fileSystem.LinkStatus(path.c_str(), status) == 0;
}

bool IsDirectory(FileSystem& fileSystem, const std::string& path) {
  struct stat status {};
  return fileSystem.PathStatus(path.c_str(), status) == 0 && S_ISDIR(status.st_mode);
}

// The entries of `directory`, other than `component` spelt exactly, that it matches, in byte
// order.
std::vector<std::string> OtherMatches(FileSystem& fileSystem, const std::string& directory,
                                      const std::string& component, bool asPattern) {
  std::vector<std::string> matches;
  std::vector<DirectoryEntry> entries;
  // A directory that cannot be read counts as one without matches; the error itself is not passed
  // on.
  if (fileSystem.ReadDirectory(directory.c_str(), entries) != 0) return matches;
  for (DirectoryEntry& entry : entries) {
    // For a plain name the callers have already tried the exact spelling. For a pattern, a file
    // spelt like the pattern itself is not taken as a match.
    if (entry.name == "." || entry.name == ".." || entry.name == component) continue;
    if (asPattern ? MatchesDosPattern(component, entry.name)
                  : SameIgnoringCase(component, entry.name)) {
      matches.push_back(std::move(entry.name));
    }
  }
  // Directories list their entries in no fixed order; sorting makes the choice among README and
  // Readme the same on each run.
  std::sort(matches.begin(), matches.end());
  return matches;
}

// The entry of `directory` that `component` names and that `fits`: the exact spelling, else the
// first match in byte order. One choice per level and no going back, so the cost grows with the
// depth of the name and never with the number of its spellings.
std::optional<std::string> Resolve(FileSystem& fileSystem, const std::string& directory,
                                   const std::string& component, bool asPattern,
                                   bool (*fits)(FileSystem&, const std::string&)) {
  if (!asPattern) {
    std::string exact = Join(directory, component);
    if (fits(fileSystem, exact)) return exact;
  }
  for (const std::string& entry : OtherMatches(fileSystem, directory, component, asPattern)) {
    std::string path = Join(directory, entry);
    if (fits(fileSystem, path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> RegularFilesHereFolded(FileSystem& fileSystem) {
  std::vector<std::string> names;
  std::vector<DirectoryEntry> entries;
  if (fileSystem.ReadDirectory(".", entries) != 0) return names;
  for (const DirectoryEntry& entry : entries) {
    // The entry's type saves a stat for all but links and file systems that do not give it.
    bool regular = entry.type == DT_REG || ((entry.type == DT_LNK || entry.type == DT_UNKNOWN) &&
                                            IsRegularFile(fileSystem, entry.name));
    if (regular) names.push_back(FoldedName(entry.name));
  }
  return names;
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The second try drops the trailing ".*", so "README.*" also finds README, which has no dot for
// the first try to match.
bool MatchesDosPattern(std::string_view pattern, std::string_view entry) {
  if (MatchesGlob(pattern, entry)) return true;
  return pattern.ends_with(".*") && MatchesGlob(pattern.substr(0, pattern.size() - 2), entry);
}

std::optional<std::string> FindRegularFile(std::string_view name, Wildcards wildcards,
                                           FileSystem& fileSystem) {
  // No POSIX name holds a NUL; c_str() would cut the name there and find something else.
  if (name.find('\0') != name.npos) return std::nullopt;
  ParsedName parsed = Parse(name);
  if (parsed.components.empty() || parsed.trailingSeparator) return std::nullopt;
  std::string path = parsed.root;
  for (size_t i = 0; i < parsed.components.size(); ++i) {
    const std::string& component = parsed.components[i];
    const bool last = i + 1 == parsed.components.size();
    std::optional<std::string> next;
    if (component == "." || component == "..") {
      next = Join(path, component);
      // Either of these names a directory, which cannot be the regular file wanted at the end.
      if (last) return std::nullopt;  // a directory
    } else {
      const bool asPattern =
          last && wildcards == Wildcards::kInLastComponent && HasWildcard(component);
      // Entries of the wrong kind are passed over rather than ending the search: for "data/x", a
      // regular file called data does not hide a directory called DATA.
      next = Resolve(fileSystem, path, component, asPattern, last ? IsRegularFile : IsDirectory);
    }
    if (!next) return std::nullopt;
    path = std::move(*next);
  }
  return path;
}

// An empty result means that the name is empty or holds a NUL, and callers test for it.
std::string LikeliestPath(std::string_view name, FileSystem& fileSystem) {
  if (name.empty() || name.find('\0') != name.npos) return {};
  ParsedName parsed = Parse(name);
  std::string path = parsed.root;
  for (const std::string& component : parsed.components) {
    std::string exact = Join(path, component);
    if (component == "." || component == ".." || EntryExists(fileSystem, exact)) {
      path = std::move(exact);
      continue;
    }
    std::vector<std::string> matches = OtherMatches(fileSystem, path, component, false);
    // Where nothing matches, the component stays as given, so a later call on the path fails at
    // that point with the system's own error.
    path = Join(path, matches.empty() ? component : matches.front());
  }
  // The separator is put back so that the system still demands a directory: "A.TXT/" fails with
  // ENOTDIR where A.TXT is a regular file.
  if (parsed.trailingSeparator) path += '/';
  return path;
}

}  // namespace torven::files::detail
