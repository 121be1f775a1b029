// Opening a file for reading by its DOS name, for ReadWhole, and what its errors mean. Internal to
// the file services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/files.h"

namespace torven::files::detail {

/// The problem an error of looking up or opening an input file means: no entry (ENOENT, ENOTDIR),
/// a loop of links (ELOOP), a directory (EISDIR), or the system's reason.
InputProblem ProblemOfError(int error);

struct OpenedFile {
  int fd = -1;
  int64_t size = 0;
};

/// Opens the regular file that `name` names (letter case resolved, no wildcards) without
/// blocking into `opened`; returns why it cannot and leaves nothing open then.
std::optional<InputProblem> TryOpenReadable(std::string_view name, FileSystem& fileSystem,
                                            OpenedFile& opened);

}  // namespace torven::files::detail
