#include <cerrno>
#include <cstring>

#include "base/fault.h"
#include "files/files.h"
#include "files/open_readable.h"

namespace torven::files {

std::optional<ReadFailure> TryReadWhole(std::string_view name, size_t maxBytes,
                                        std::vector<uint8_t>& bytes, FileSystem& fileSystem) {
  bytes.clear();
  detail::OpenedFile opened;
  if (std::optional<std::string> reason = detail::TryOpenReadable(name, fileSystem, opened))
    return ReadFailure{true, std::move(*reason)};
  // Read until the end, not to the size fstat gave: the file may grow or shrink meanwhile.
  bytes.resize(maxBytes);
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t got = fileSystem.ReadAt(opened.fd, bytes.data() + done, bytes.size() - done,
                                          static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  fileSystem.Close(opened.fd);
  bytes.resize(error == 0 ? done : 0);
  if (error != 0) return ReadFailure{false, std::strerror(error)};
  return std::nullopt;
}

std::vector<uint8_t> ReadWhole(std::string_view name, size_t maxBytes, FileSystem& fileSystem) {
  std::vector<uint8_t> bytes;
  if (const std::optional<ReadFailure> failure = TryReadWhole(name, maxBytes, bytes, fileSystem)) {
    throw Fault(FaultKind::kCannotRead,
                std::string(name) +
                    (failure->opening ? " cannot be opened: " : " cannot be read: ") +
                    failure->reason);
  }
  return bytes;
}

}  // namespace torven::files
