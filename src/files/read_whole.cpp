#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/fault.h"
#include "base/stop.h"
#include "base/worker_threads.h"
#include "files/detail/open_readable.h"
#include "files/files.h"

namespace torven::files {
namespace {

// Small enough that a stop signal is seen soon on a slow disk, large enough to cost nothing.
constexpr size_t kChunkBytes = size_t{1} << 20;
// A file of this size or less is read in one piece, where starting threads would not pay.
constexpr size_t kParallelFrom = size_t{2} << 20;
// Larger files go in many more pieces than readers, whole chunks each, taken in turn as readers
// come free: a reader that starts late, or is slow to get its processor, then holds up the read
// by one piece at most.
constexpr size_t kMostPieces = 64;

size_t RoundUp(size_t bytes, size_t step) {
  return (bytes + step - 1) / step * step;
}

// What one piece's reads gave: the bytes from its start, and the errno that ended them (0: none).
struct PieceRead {
  size_t got = 0;
  int error = 0;
};

// Reads `count` bytes at `from` into `into + from`, a chunk at a time, until they are all there,
// the file ends, a read fails, or a stop signal or another piece's reader sets `abandon`.
PieceRead ReadPiece(FileSystem& fileSystem, int fd, uint8_t* into, size_t from, size_t count,
                    std::atomic<bool>& abandon) {
  PieceRead piece;
  while (piece.got < count && !abandon.load(std::memory_order_relaxed)) {
    const size_t at = from + piece.got;
    const ssize_t got = fileSystem.ReadAt(fd, into + at, std::min(count - piece.got, kChunkBytes),
                                          static_cast<off_t>(at));
    if (StopSignal() != 0) abandon = true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      piece.error = errno;
      break;
    }
    // Cut short since it was opened: the file ends here.
    if (got == 0) break;
    piece.got += static_cast<size_t>(got);
  }
  return piece;
}

// What filling the memory gave: the bytes up to the first cut, or the errno of the first failure,
// the pieces taken in file order, as one read from start to end decides.
struct Filled {
  size_t done = 0;
  int error = 0;
};

// Fills `into` with the file's first `size` bytes: in one piece, or in up to kMostPieces, each a
// multiple of kChunkBytes, on `threads` and this thread together. Throws Fault::Stopped at a stop
// signal, once every reader has seen it after its read under way and none writes into `into` any
// more.
Filled Fill(FileSystem& fileSystem, int fd, uint8_t* into, size_t size, WorkerThreads* threads) {
  const size_t helpers =
      threads != nullptr && size > kParallelFrom ? static_cast<size_t>(threads->Start()) : 0;
  const size_t pieceBytes = helpers == 0
                                ? std::max<size_t>(size, 1)
                                : RoundUp((size + kMostPieces - 1) / kMostPieces, kChunkBytes);
  const size_t pieces = (size + pieceBytes - 1) / pieceBytes;
  std::array<PieceRead, kMostPieces> read{};
  std::atomic<size_t> next = 0;
  std::atomic<bool> abandon = false;
  const auto readPieces = [&] {
    for (size_t k = next++; k < pieces && !abandon.load(std::memory_order_relaxed); k = next++) {
      const size_t from = k * pieceBytes;
      read[k] = ReadPiece(fileSystem, fd, into, from, std::min(pieceBytes, size - from), abandon);
    }
  };
  if (pieces > 1) threads->Begin([&](int) { readPieces(); });
  readPieces();
  if (pieces > 1) threads->Finish();
  ThrowIfStopped();
  for (size_t k = 0; k < pieces; ++k) {
    const size_t from = k * pieceBytes;
    if (read[k].error != 0) return Filled{0, read[k].error};
    if (read[k].got < std::min(pieceBytes, size - from)) return Filled{from + read[k].got, 0};
  }
  return Filled{size, 0};
}

// Opens `name` and fills the memory `provide` gives for its size (at most `maxBytes`); `provide`
// returns null when there is no memory for it. `done` gets the bytes read.
template <typename Provide>
std::optional<InputProblem> ReadInto(std::string_view name, size_t maxBytes, FileSystem& fileSystem,
                                     WorkerThreads* threads, const Provide& provide, size_t& done) {
  done = 0;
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
  uint8_t* const into = provide(size);
  if (into == nullptr && size > 0)
    return InputProblem{InputFault::kCannotRead, std::strerror(ENOMEM)};
  const Filled filled = Fill(fileSystem, opened.fd, into, size, threads);
  if (filled.error != 0) return InputProblem{InputFault::kCannotRead, std::strerror(filled.error)};
  done = filled.done;
  return std::nullopt;
}

Fault CannotRead(std::string_view name, const InputProblem& problem) {
  return Fault(FaultKind::kCannotRead, InputProblemText(name, problem));
}

}  // namespace

std::optional<InputProblem> TryReadWhole(std::string_view name, size_t maxBytes,
                                         std::vector<uint8_t>& bytes, FileSystem& fileSystem) {
  bytes.clear();
  size_t done = 0;
  std::optional<InputProblem> failure = ReadInto(
      name, maxBytes, fileSystem, nullptr,
      [&](size_t size) -> uint8_t* {
        try {
          bytes.resize(size);
        } catch (const std::bad_alloc&) {
          return nullptr;
        }
        return bytes.data();
      },
      done);
  bytes.resize(failure ? 0 : done);
  return failure;
}

std::optional<InputProblem> TryReadWhole(std::string_view name, size_t maxBytes, LargeBytes& bytes,
                                         FileSystem& fileSystem, WorkerThreads* threads) {
  bytes = LargeBytes();
  size_t done = 0;
  std::optional<InputProblem> failure = ReadInto(
      name, maxBytes, fileSystem, threads,
      [&](size_t size) -> uint8_t* {
        // Never filled before the read fills it: fresh memory is dear, and the read writes every
        // byte kept.
        bytes.memory_.reset(new (std::nothrow) uint8_t[size]);
        return bytes.memory_.get();
      },
      done);
  if (failure) {
    bytes = LargeBytes();
  } else {
    bytes.size_ = done;
  }
  return failure;
}

std::vector<uint8_t> ReadWhole(std::string_view name, size_t maxBytes, FileSystem& fileSystem) {
  std::vector<uint8_t> bytes;
  if (const std::optional<InputProblem> failure = TryReadWhole(name, maxBytes, bytes, fileSystem))
    throw CannotRead(name, *failure);
  return bytes;
}

LargeBytes ReadWholeLarge(std::string_view name, size_t maxBytes, FileSystem& fileSystem,
                          WorkerThreads* threads) {
  LargeBytes bytes;
  if (const std::optional<InputProblem> failure =
          TryReadWhole(name, maxBytes, bytes, fileSystem, threads))
    throw CannotRead(name, *failure);
  return bytes;
}

}  // namespace torven::files
