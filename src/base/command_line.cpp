#include "base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace torven {

int WriteAnswer(std::string_view program, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "%.*s: standard output cannot be written: %s\n",
               static_cast<int>(program.size()), program.data(), std::strerror(error));
  return 1;
}

}  // namespace torven
