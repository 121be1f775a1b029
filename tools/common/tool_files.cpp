/*
 * Covers the output side of a tool's run, from naming files to turning failures into an exit
 * status. RunGuarded surrounds the tool's work: a Fault or stop thrown inside it, for instance by
 * PublishNewFile, travels up to it and becomes a message and a status. Existing outputs are
 * reported by a false return instead, which leaves the wording and the next step to the caller.
 */
#include "common/tool_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"

namespace torven::tools {
namespace {

// The directory a path's file lies in: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.png" the part before the slash would be empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void Say(std::string_view program, const std::string& line) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               line.c_str());
}

bool PublishNewFile(const std::string& path, std::span<const uint8_t> bytes) {
  files::PendingFile pending(bytes, DirectoryOf(path), path);
  // Checked between preparing the file and publishing it, so a stop noticed here leaves `path`
  // without a new file.
  ThrowIfStopped();
  return pending.PublishAs(path);
}

bool OutputExists(const std::string& path) {
  return files::EntryExists(path);
}

std::string ExistsText(const std::string& path) {
  return path + " exists already; not replaced";
}

bool MakeOutputDirectory(std::string_view program, const std::string& dir) {
  const std::string problem = files::MakeDirectoryUnlessThere(dir);
  if (problem.empty()) return true;
  Say(program, dir + ": not a directory and cannot be made one: " + problem);
  return false;
}

std::string FramePath(const std::string& dir, const std::string& stem, int number, int digits) {
  char suffix[32];
  // `digits` is a minimum: with 3, frame 7 ends in "-007.png" and frame 1234 in "-1234.png".
  std::snprintf(suffix, sizeof suffix, "-%0*d.png", digits, number);
  if (dir.empty()) return stem + suffix;
  return dir + (dir.back() == '/' ? "" : "/") + stem + suffix;
}

std::string FileStem(const std::string& name, const std::string& extension) {
  const size_t slash = name.rfind('/');
  std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the name's tail is put in upper case, so `extension` must be passed in upper case. The
  // strict comparison keeps a file called just ".PAC" from ending up with an empty stem.
  if (stem.size() > extension.size()) {
    std::string tail = stem.substr(stem.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (tail == extension) stem.resize(stem.size() - extension.size());
  }
  return stem;
}

int RunGuarded(std::string_view program, const std::function<int()>& body, int otherStatus) {
  InstallStopSignals();
  try {
    const int status = body();
    // A stop is looked for before each file is published, not after the last one: a stop that
    // came while that one was written ends the run as a stop all the same.
    ThrowIfStopped();
    return status;
  } catch (const Fault& fault) {
    // A stop prints nothing but still returns the fault's own status. An exception that is neither
    // a Fault nor a std::exception passes through this function.
    if (fault.kind != FaultKind::kStopped) Say(program, fault.Text());
    return fault.ExitStatus();
  } catch (const std::exception& e) {
    Say(program, e.what());
  }
  return otherStatus;
}

}  // namespace torven::tools
