// RAREDEV.PAL, the palette torven and waxview read: its name, its first 768 bytes (256 entries of
// red, green and blue) loaded, and the one beside a WAX file, for the hint when it is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace torven::files {

inline constexpr std::string_view kPaletteFileName = "RAREDEV.PAL";
inline constexpr size_t kPaletteFileBytes = 768;

/// The palette file in the directory of `waxFileName` (letter case resolved), for a hint when the
/// working directory has none: its path, or nothing when the name has no directory part or that
/// directory has no such file.
std::optional<std::string> PaletteBesideWax(std::string_view waxFileName,
                                            FileSystem& fileSystem = RealFileSystem());

/// The first 768 bytes of the palette file `name` (letter case resolved), those past its end 0.
/// Throws the faults of ReadWhole.
std::vector<uint8_t> LoadPalette(std::string_view name, FileSystem& fileSystem = RealFileSystem());

}  // namespace torven::files
