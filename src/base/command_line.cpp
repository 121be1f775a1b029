#include "base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/exit_status.h"

namespace torven {

void WriteStandardOutput(std::string_view text, FaultKind kind) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return;
  throw Fault(kind, std::string("standard output cannot be written: ") + std::strerror(errno));
}

void WriteAnswer(std::string_view text) {
  WriteStandardOutput(text, FaultKind::kCannotWrite);
}

std::string HelpEnding(std::string_view program) {
  return std::string(kExitStatusHelp) + "\nMore in " + std::string(program) + "(1).\n";
}

}  // namespace torven
