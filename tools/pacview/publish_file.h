// Writes pacview's output files so that none is ever half-written or replaced: the bytes go to a
// temporary name in the target's directory, which is linked to the final name only when complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace torven::pacview {

enum class PublishResult { kPublished, kAlreadyExists };

/// Creates `path` holding `bytes` unless an entry of that name exists (then kAlreadyExists and
/// nothing changes). Throws std::runtime_error ("cannot write <path>: <reason>") on other failures,
/// after removing the temporary file.
PublishResult PublishNewFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace torven::pacview
