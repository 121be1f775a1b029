// What pacview, waxview and waxgen share on the way out: messages on standard error, output files
// published whole and never replacing anything, the names of frame pictures, and the fault-catching
// tail of a run. Every file-system call goes through src/files/.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace torven::tools {

/// "<program>: <line>" on standard error.
void Say(std::string_view program, const std::string& line);

/// Publishes `bytes` as the new file `path` (taken as it is), written whole before it gets its
/// name, unless an entry of that name exists (then false and nothing changes). Throws Fault
/// kCannotWrite ("<path> cannot be written: <reason>"), or kStopped when a stop signal came.
bool PublishNewFile(const std::string& path, std::span<const uint8_t> bytes);

/// True when an entry of any kind has the path `path`.
bool OutputExists(const std::string& path);

/// "<path> exists already; not replaced".
std::string ExistsText(const std::string& path);

/// Makes the output directory `dir` (of --frames, of waxgen demo) unless it is there; false after
/// saying why it cannot.
bool MakeOutputDirectory(std::string_view program, const std::string& dir);

/// `dir`/`stem`-`number`.png, the number written with at least `digits` digits.
std::string FramePath(const std::string& dir, const std::string& stem, int number, int digits);

/// The file name of `name` (its last path component) without its `extension` (".PAC", in any
/// letter case).
std::string FileStem(const std::string& name, const std::string& extension);

/// Runs `body` with the stop signals installed. A Fault ends it with the fault's text on standard
/// error and its exit status (128 + the signal, silently, for a stop); any other exception with
/// its text and `otherStatus`.
int RunGuarded(std::string_view program, const std::function<int()>& body, int otherStatus = 2);

}  // namespace torven::tools
