// RAREDEV.PAL, the palette torven and waxview read: its name, and its first 768 bytes (256 entries
// of red, green and blue) loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace torven::files {

inline constexpr std::string_view kPaletteFileName = "RAREDEV.PAL";
inline constexpr size_t kPaletteFileBytes = 768;

/// The first 768 bytes of the palette file `name` (letter case resolved), those past its end 0.
/// Throws the faults of ReadWhole.
std::vector<uint8_t> LoadPalette(std::string_view name, FileSystem& fileSystem = RealFileSystem());

}  // namespace torven::files
