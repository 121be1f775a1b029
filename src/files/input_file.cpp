/*
 * Gives reads at any position of an input that is either an open file or a block of memory. Open
 * and FromBytes fill a State, whose `fd` decides between the two: below 0 means memory. ReadAt
 * clips the request to the size noted at the start, zeroes what lies outside and passes the rest
 * to State::Copy, which takes it from memory or through ReadFromFile.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/fault.h"
#include "files/dos_names.h"
#include "files/files.h"
#include "files/open_readable.h"

namespace torven::files {
namespace {

[[noreturn]] void ThrowCannotOpen(std::string_view name, const std::string& reason) {
  throw Fault(FaultKind::kCannotRead, std::string(name) + " cannot be opened: " + reason);
}

}  // namespace

// Owns the descriptor and closes it once, hence no copies. `fileSystem` is only borrowed and must
// outlive the State, whose destructor calls it.
struct InputFile::State {
  std::string name;
  FileSystem* fileSystem = nullptr;
  int fd = -1;
  int64_t size = 0;
  std::vector<uint8_t> memory;  // the whole file when it came from FromBytes

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // A State made from bytes has no file system either, so this test also guards the null
    // pointer.
    if (fd >= 0) fileSystem->Close(fd);
  }

  // Reads up to `out.size()` bytes from `position`; fewer only where the file ends early (it may
  // have shrunk since it was opened).
  size_t ReadFromFile(int64_t position, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t got = fileSystem->ReadAt(fd, out.data() + done, out.size() - done,
                                       static_cast<off_t>(position + static_cast<int64_t>(done)));
      // A read broken off by a signal before any byte came is repeated, not reported.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        throw Fault(FaultKind::kCannotRead, name + " cannot be read: " + std::strerror(errno));
      }
      // Zero bytes mean the end of the file; without the break a file that shrank would keep the
      // loop going for ever.
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

  // Fills `out` from `position`, which lies within the file together with `out`.
  void Copy(int64_t position, std::span<uint8_t> out) {
    if (fd < 0) {
      std::memcpy(out.data(), memory.data() + position, out.size());
      return;
    }
    size_t got = ReadFromFile(position, out);
    // If 100 bytes are asked for and the shrunken file gives 60, the last 40 become 0 and not
    // stale buffer content.
    std::fill(out.begin() + static_cast<ptrdiff_t>(got), out.end(), 0);
  }
};

InputFile::InputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, below State, because unique_ptr needs the complete type to delete it.
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;
InputFile::~InputFile() = default;

namespace detail {

OpenedFile OpenReadable(std::string_view name, FileSystem& fileSystem) {
  if (name.find_first_of("*?") != name.npos) {
    ThrowCannotOpen(name, "the name holds wildcard characters");
  }
  std::optional<std::string> found = FindRegularFile(name, Wildcards::kLiteral, fileSystem);
  // When nothing was found, opening the likeliest path yields the system's reason for the message.
  std::string path = found ? *found : LikeliestPath(name, fileSystem);
  // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
  OpenedFile opened;
  opened.fd = fileSystem.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (opened.fd < 0) ThrowCannotOpen(name, std::strerror(path.empty() ? ENOENT : errno));
  struct stat status {};
  // The value -1 marks a kind of file for which there is no fitting errno. The error is held in a
  // variable because Close may change errno.
  int error = fileSystem.FileStatus(opened.fd, status) != 0 ? errno
              : S_ISDIR(status.st_mode)                     ? EISDIR
              : !S_ISREG(status.st_mode)                    ? -1
                                                            : 0;
  if (error != 0) {
    fileSystem.Close(opened.fd);
    ThrowCannotOpen(name, error < 0 ? "it is not a regular file" : std::strerror(error));
  }
  opened.size = status.st_size;
  return opened;
}

}  // namespace detail

InputFile InputFile::Open(std::string_view name, FileSystem& fileSystem) {
  auto state = std::make_unique<State>();
  state->name = name;
  state->fileSystem = &fileSystem;
  // The State exists before the file is opened, so no allocation can fail while the descriptor has
  // no owner. If the opening throws, `fd` is still -1 and nothing is closed.
  const detail::OpenedFile opened = detail::OpenReadable(name, fileSystem);
  state->fd = opened.fd;
  state->size = opened.size;
  return InputFile(std::move(state));
}

InputFile InputFile::FromBytes(std::vector<uint8_t> bytes) {
  auto state = std::make_unique<State>();
  // Taken before the move, which leaves `bytes` without its content.
  state->size = static_cast<int64_t>(bytes.size());
  state->memory = std::move(bytes);
  return InputFile(std::move(state));
}

// Any position is allowed, even a negative one. With a size of 10 and 8 bytes wanted, position -3
// gives a lead of 3 and a count of 5; position 6 gives a lead of 0 and a count of 4, followed by 4
// zeros.
void InputFile::ReadAt(int64_t position, std::span<uint8_t> out) {
  State& state = *state_;
  // The file's bytes land in out[lead, lead + count); everything else reads as 0.
  size_t lead = 0;
  size_t count = 0;
  int64_t start = std::max<int64_t>(position, 0);
  if (position < state.size) {
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    uint64_t before = position < 0 ? 0 - static_cast<uint64_t>(position) : 0;
    // If the request ends before the file starts, lead and count stay 0 and the second fill clears
    // all of `out`.
    if (before < out.size()) {
      lead = static_cast<size_t>(before);
      count = static_cast<size_t>(
          std::min<uint64_t>(out.size() - lead, static_cast<uint64_t>(state.size - start)));
    }
  }
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(lead), 0);
  std::fill(out.begin() + static_cast<ptrdiff_t>(lead + count), out.end(), 0);
  if (count > 0) state.Copy(start, out.subspan(lead, count));
}

int64_t InputFile::Size() const {
  return state_->size;
}

}  // namespace torven::files
