// Opening a file for reading by its DOS name, for ReadWhole. Internal to the
// file services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace torven::files::detail {

struct OpenedFile {
  int fd = -1;
  int64_t size = 0;
};

/// Opens the regular file that `name` names (letter case resolved, no wildcards) without
/// blocking into `opened`; returns why it cannot ("No such file or directory", "it is not a
/// regular file", …) and leaves nothing open then.
std::optional<std::string> TryOpenReadable(std::string_view name, FileSystem& fileSystem,
                                           OpenedFile& opened);

/// As TryOpenReadable, throwing Fault kCannotRead ("<name> cannot be opened: <reason>").
OpenedFile OpenReadable(std::string_view name, FileSystem& fileSystem);

}  // namespace torven::files::detail
