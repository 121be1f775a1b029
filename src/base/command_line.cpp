/*
 * Composes the shared parts of the --help and --version answers and writes text to standard
 * output, where a failed write becomes a thrown Fault of the kind the caller chose.
 */
#include "base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/exit_status.h"

namespace torven {

void WriteStandardOutput(std::string_view text, FaultKind kind) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Stdio buffers the text, so a full disk may show only at the flush. After a short write the
  // flush is skipped, which leaves errno as the write set it.
  if (written && std::fflush(stdout) == 0) return;
  throw Fault(kind, std::string("standard output cannot be written: ") + std::strerror(errno));
}

void WriteAnswer(std::string_view text) {
  WriteStandardOutput(text, FaultKind::kCannotWrite);
}

std::string VersionText(std::string_view program) {
  // The version comes from the build, the copyright line from LICENSE.
  return std::string(program) +
         " " TORVEN_VERSION
         "\n"
         "Copyright (c) " TORVEN_COPYRIGHT
         "\n"
         "License: MIT <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string HelpEnding(std::string_view program) {
  return std::string(kExitStatusHelp) + "\nMore in " + std::string(program) + "(1).\n";
}

}  // namespace torven
