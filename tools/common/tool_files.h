// What pacview, waxview and waxgen share on the way out: messages on standard error, output files
// published whole and never replacing anything, and the names of frame pictures. Every
// file-system call goes through src/files/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torven::tools {

/// "<program>: <line>" on standard error.
void Say(std::string_view program, const std::string& line);

/// `hint`, what the user can do, on standard error: each line "<program>: …", broken between words
/// to fit 80 columns.
void SayHint(std::string_view program, const std::string& hint);

/// Publishes `bytes` as the new file `path` (taken as it is), written whole before it gets its
/// name. Throws Fault kOutputExists ("<path> exists already; not replaced") when an entry of that
/// name exists, and nothing changes then; kCannotWrite ("<path> cannot be written: <reason>"), or
/// kStopped when a stop signal came.
void PublishNewFile(const std::string& path, std::span<const uint8_t> bytes);

/// Throws Fault kOutputExists ("<path> exists already; not replaced") when an entry of any kind
/// has the path `path`.
void RefuseExisting(const std::string& path);

/// Makes the output directory `dir` (of --frames, of waxgen demo) unless it is there. Throws Fault
/// kCannotWrite ("<dir>: not a directory and cannot be made one: <reason>") when it cannot.
void MakeOutputDirectory(const std::string& dir);

/// `dir`/`stem`-`number`.png, the number written with at least `digits` digits.
std::string FramePath(const std::string& dir, const std::string& stem, int number, int digits);

/// The file name of `name` (its last path component) without its `extension` (".PAC", in any
/// letter case).
std::string FileStem(const std::string& name, const std::string& extension);

}  // namespace torven::tools
