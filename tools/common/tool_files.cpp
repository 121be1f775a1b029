/*
 * Carries messages to standard error and finished bytes to disk, and derives output names from
 * input names. Refusals and failures leave here as a Fault, so callers have no result to test.
 * RefuseExisting is an early look before work is done; PublishNewFile meets the same question
 * again at the moment the name is given, so an entry that appears in between is still refused.
 */
#include "common/tool_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/fault.h"
#include "base/stop.h"
#include "display/console.h"
#include "files/files.h"

namespace torven::tools {
namespace {

// The directory a path's file lies in: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a.png" has its slash at 0, where substr would give an empty name, so the root is named
  // outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Exists(const std::string& path) {
  throw Fault(FaultKind::kOutputExists, path + " exists already; not replaced");
}

}  // namespace

void Say(std::string_view program, const std::string& line) {
  // A string_view need not end in a zero byte, so the precision, which must be an int, bounds what
  // is printed.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               line.c_str());
}

void SayHint(std::string_view program, const std::string& hint) {
  const std::string lines = display::ProgramLines(program, hint);
  std::fwrite(lines.data(), 1, lines.size(), stderr);
}

void PublishNewFile(const std::string& path, std::span<const uint8_t> bytes) {
  files::PendingFile pending(bytes, DirectoryOf(path), path);
  // A stop seen here throws before the file gets its name.
  ThrowIfStopped();
  if (!pending.PublishAs(path)) Exists(path);
}

void RefuseExisting(const std::string& path) {
  if (files::EntryExists(path)) Exists(path);
}

void MakeOutputDirectory(const std::string& dir) {
  const std::string problem = files::MakeDirectoryUnlessThere(dir);
  if (!problem.empty())
    throw Fault(FaultKind::kCannotWrite,
                dir + ": not a directory and cannot be made one: " + problem);
}

std::string FramePath(const std::string& dir, const std::string& stem, int number, int digits) {
  char suffix[32];
  // With two digits, 7 gives "-07.png" and 123 gives "-123.png": the width pads but never cuts.
  std::snprintf(suffix, sizeof suffix, "-%0*d.png", digits, number);
  if (dir.empty()) return stem + suffix;
  return dir + (dir.back() == '/' ? "" : "/") + stem + suffix;
}

std::string FileStem(const std::string& name, const std::string& extension) {
  const size_t slash = name.rfind('/');
  std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
  // The name must be longer than the extension, so a file called just ".PAC" keeps its name
  // instead of leaving an empty stem.
  if (stem.size() > extension.size()) {
    std::string tail = stem.substr(stem.size() - extension.size());
    // Only the name's tail is raised to capitals, so `extension` must come in capitals: "demo.pac"
    // with ".PAC" gives "demo".
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (tail == extension) stem.resize(stem.size() - extension.size());
  }
  return stem;
}

}  // namespace torven::tools
