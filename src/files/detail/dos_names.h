// DOS file names on a case-sensitive POSIX file system: the search behind FileExists and
// ReadWhole. Internal to the file services.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace torven::files::detail {

enum class Wildcards { kLiteral, kInLastComponent };

/// True when `entry` matches the DOS pattern `pattern`: '*' any run, '?' one character, letters in
/// any case; a trailing ".*" also matches nothing, so "*.*" matches every name.
bool MatchesDosPattern(std::string_view pattern, std::string_view entry);

/// The names of the regular files (and links to them) in the working directory, letters
/// upper-cased.
std::vector<std::string> RegularFilesHereFolded(FileSystem& fileSystem);

/// `name` with letters a to z upper-cased, as names are compared.
std::string FoldedName(std::string_view name);

/// The path of a regular file (or a link to one) that `name` names, or nothing. Each component is
/// resolved once: to the entry spelt exactly as given when it is of the kind needed there (a
/// directory, or a regular file at the end), else to the first such entry in byte order that
/// matches it in any letter case.
std::optional<std::string> FindRegularFile(std::string_view name, Wildcards wildcards,
                                           FileSystem& fileSystem);

/// The path that `name` most likely means when no regular file matches it, letter case resolved
/// where some entry matches; opening it gives the reason worth reporting.
std::string LikeliestPath(std::string_view name, FileSystem& fileSystem);

}  // namespace torven::files::detail
