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

[[noreturn]] void ThrowCannotRead(std::string_view name, int error) {
  throw Fault(FaultKind::kCannotRead,
              std::string(name) + " cannot be read: " + std::strerror(error));
}

}  // namespace

std::vector<uint8_t> ReadWhole(std::string_view name, int64_t maxBytes, FileSystem& fileSystem) {
  const detail::OpenedFile opened = detail::OpenReadable(name, fileSystem);
  struct Closer {
    FileSystem& fileSystem;
    int fd;
    ~Closer() { fileSystem.Close(fd); }
  } closer{fileSystem, opened.fd};

  const auto size = static_cast<size_t>(std::clamp<int64_t>(opened.size, 0, maxBytes));
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    ThrowCannotRead(name, ENOMEM);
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
    if (got < 0) ThrowCannotRead(name, errno);
    // Cut short since it was opened: the file ends here.
    if (got == 0) break;
    done += static_cast<size_t>(got);
    ThrowIfStopped();
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace torven::files
