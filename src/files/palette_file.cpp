#include "files/palette_file.h"

#include "files/files.h"

namespace torven::files {

std::vector<uint8_t> LoadPalette(std::string_view name, FileSystem& fileSystem) {
  std::vector<uint8_t> palette = ReadWhole(name, kPaletteFileBytes, fileSystem);
  palette.resize(kPaletteFileBytes, 0);
  return palette;
}

}  // namespace torven::files
