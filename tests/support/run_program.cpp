/*
 * Gives end-to-end tests a private directory and a way to start a program in it. ScratchDir makes
 * the directory when constructed, reads and writes files by relative name and deletes the tree
 * when destroyed. RunProgram turns a program name into a path, starts a Child with it and returns
 * what Wait reports. Setup and file errors throw std::runtime_error, while cleanup errors are
 * swallowed.
 */
#include "support/run_program.h"
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torven::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "torven-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have removed its own access to the directory; without the owner's bits back,
  // remove_all could not empty it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::vector<uint8_t> ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  // directory_iterator promises no order, so sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path ProgramPath(const std::string& program) {
  const char* dir = std::getenv("TORVEN_BIN");
  if (dir == nullptr)
    throw std::runtime_error("TORVEN_BIN is not set (run the tests through ctest)");
  return fs::path(dir) / program;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const fs::path& workingDirectory, const std::string& input,
                         double timeoutSeconds) {
  // A slash decides: "tool" is looked up under TORVEN_BIN, "./tool" is used as given.
  const fs::path binary =
      program.find('/') == std::string::npos ? ProgramPath(program) : fs::path(program);
  Child child(binary, arguments, workingDirectory, input);
  return child.Wait(timeoutSeconds);
}

}  // namespace torven::testing
