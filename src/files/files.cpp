#include "files/files.h"

#include "files/dos_names.h"

namespace torven::files {

bool FileExists(std::string_view name) {
  return detail::FindRegularFile(name, detail::Wildcards::kInLastComponent).has_value();
}

}  // namespace torven::files
