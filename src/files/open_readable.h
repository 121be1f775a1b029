// Opening a file for reading by its DOS name, shared by InputFile and ReadWhole. Internal to the
// file services.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/file_system.h"

namespace torven::files::detail {

struct OpenedFile {
  int fd = -1;
  int64_t size = 0;
};

/// Opens the regular file that `name` names (letter case resolved, no wildcards) without
/// blocking. Throws Fault kCannotRead ("<name> cannot be opened: <reason>") when it cannot.
OpenedFile OpenReadable(std::string_view name, FileSystem& fileSystem);

}  // namespace torven::files::detail
