#include "files/palette_file.h"

#include "files/detail/dos_names.h"
#include "files/files.h"

namespace torven::files {

std::optional<std::string> PaletteBesideWax(std::string_view waxFileName, FileSystem& fileSystem) {
  const size_t separator = waxFileName.find_last_of("/\\");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string beside =
      std::string(waxFileName.substr(0, separator + 1)) + std::string(kPaletteFileName);
  std::optional<std::string> found =
      detail::FindRegularFile(beside, detail::Wildcards::kLiteral, fileSystem);
  // The path as the user would type it: without the "./" the search puts before a relative one.
  if (found && found->starts_with("./")) found->erase(0, 2);
  return found;
}

std::vector<uint8_t> LoadPalette(std::string_view name, FileSystem& fileSystem) {
  std::vector<uint8_t> palette = ReadWhole(name, kPaletteFileBytes, fileSystem);
  palette.resize(kPaletteFileBytes, 0);
  return palette;
}

}  // namespace torven::files
