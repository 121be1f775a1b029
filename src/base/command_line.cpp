#include "base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace torven {

void WriteStandardOutput(std::string_view text, FaultKind kind) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return;
  throw Fault(kind, std::string("standard output cannot be written: ") + std::strerror(errno));
}

void WriteAnswer(std::string_view text) {
  WriteStandardOutput(text, FaultKind::kAnswerNotWritten);
}

}  // namespace torven
