#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/fault.h"
#include "base/stop.h"
#include "files/files.h"
#include "files/open_readable.h"

namespace torven::files {
namespace {

// Small enough that a stop signal is seen soon on a slow disk, large enough to cost nothing.
constexpr size_t kChunkBytes = size_t{1} << 20;

}  // namespace

std::optional<InputProblem> TryReadWhole(std::string_view name, size_t maxBytes,
                                         std::vector<uint8_t>& bytes, FileSystem& fileSystem) {
  bytes.clear();
  detail::OpenedFile opened;
  if (std::optional<InputProblem> problem = detail::TryOpenReadable(name, fileSystem, opened))
    return problem;
  struct Closer {
    FileSystem& fileSystem;
    int fd;
    ~Closer() { fileSystem.Close(fd); }
  } closer{fileSystem, opened.fd};

  // The size it had when opened, so that memory stays bounded by what was there then.
  const size_t size = std::min(static_cast<size_t>(std::max<int64_t>(opened.size, 0)), maxBytes);
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return InputProblem{InputFault::kCannotRead, std::strerror(ENOMEM)};
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t got =
        fileSystem.ReadAt(opened.fd, bytes.data() + done, std::min(size - done, kChunkBytes),
                          static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      ThrowIfStopped();
      continue;
    }
    if (got < 0) {
      const int error = errno;
      bytes.clear();
      return InputProblem{InputFault::kCannotRead, std::strerror(error)};
    }
    // Cut short since it was opened: the file ends here.
    if (got == 0) break;
    done += static_cast<size_t>(got);
    ThrowIfStopped();
  }
  bytes.resize(done);
  return std::nullopt;
}

std::vector<uint8_t> ReadWhole(std::string_view name, size_t maxBytes, FileSystem& fileSystem) {
  std::vector<uint8_t> bytes;
  if (const std::optional<InputProblem> problem = TryReadWhole(name, maxBytes, bytes, fileSystem))
    throw Fault(FaultKind::kCannotRead, InputProblemText(name, *problem));
  return bytes;
}

}  // namespace torven::files
