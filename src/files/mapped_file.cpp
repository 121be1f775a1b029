#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/fault.h"
#include "files/files.h"
#include "files/open_readable.h"

namespace torven::files {
namespace {

// The mapped ranges, for the bus-error handler: process-wide because a signal handler can reach
// nothing else.
struct Range {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
};
std::array<Range, 8> mappedRanges;
std::atomic<uintptr_t> pageSize{4096};

// A file cut short while mapped raises SIGBUS where a page lies past its new end: that page
// becomes a page of zeros, as bytes past the end of a file read, and the read goes on.
void OnBusError(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const Range& range : mappedRanges) {
    if (at < range.start.load() || at >= range.end.load()) continue;
    const uintptr_t page = at & ~(pageSize.load() - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), pageSize.load(), PROT_READ,
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros != MAP_FAILED) return;
  }
  // Not a mapped file's page: the default action on the next try.
  signal(SIGBUS, SIG_DFL);
}

void GuardRange(const uint8_t* bytes, size_t size) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
  });
  for (Range& range : mappedRanges) {
    uintptr_t free = 0;
    if (range.start.compare_exchange_strong(free, reinterpret_cast<uintptr_t>(bytes))) {
      range.end = reinterpret_cast<uintptr_t>(bytes) + size;
      return;
    }
  }
}

void ReleaseRange(const uint8_t* bytes) {
  for (Range& range : mappedRanges) {
    if (range.start.load() == reinterpret_cast<uintptr_t>(bytes)) {
      range.end = 0;
      range.start = 0;
    }
  }
}

}  // namespace

MappedFile MappedFile::Open(std::string_view name, int64_t maxBytes, FileSystem& fileSystem) {
  const detail::OpenedFile opened = detail::OpenReadable(name, fileSystem);
  const auto size = static_cast<size_t>(std::clamp<int64_t>(opened.size, 0, maxBytes));
  if (size == 0) {
    fileSystem.Close(opened.fd);
    return MappedFile(fileSystem, nullptr, 0);
  }
  const uint8_t* bytes = fileSystem.Map(opened.fd, size);
  const int error = errno;
  // The mapping keeps the file; the descriptor is no longer needed.
  fileSystem.Close(opened.fd);
  if (bytes == nullptr) {
    throw Fault(FaultKind::kCannotRead,
                std::string(name) + " cannot be read: " + std::strerror(error));
  }
  GuardRange(bytes, size);
  return MappedFile(fileSystem, bytes, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fileSystem_(other.fileSystem_),
      bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (bytes_ == nullptr) return;
  ReleaseRange(bytes_);
  fileSystem_->Unmap(bytes_, size_);
}

}  // namespace torven::files
