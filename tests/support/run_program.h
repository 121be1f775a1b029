// Runs a built program of ours in a directory with bytes on its standard input, for end-to-end
// tests; and a scratch directory that removes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace torven::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` to `name` (relative to the directory).
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> Read(const std::string& name) const;
  /// The names of the directory's entries, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

/// Exit status (128 + signal when killed by one, -1 when it had to be killed), time and output.
using ProgramResult = ChildResult;

/// The path of build/bin/<program> (from TORVEN_BIN, set by CTest).
std::filesystem::path ProgramPath(const std::string& program);

/// Runs `program` (one of ours by name, or any program by its path) with `arguments` in
/// `workingDirectory`, feeding `input` (up to a pipe's buffer) to its standard input, collecting
/// standard output and error. Kills it after `timeoutSeconds`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         const std::string& input = {}, double timeoutSeconds = 20);

}  // namespace torven::testing
