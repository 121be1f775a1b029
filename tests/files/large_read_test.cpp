// The read of a large file into LargeBytes, in pieces on worker threads: whatever the pieces, it
// gives what one read from start to end gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "base/worker_threads.h"
#include "files/files.h"
#include "support/fake_file_system.h"

namespace torven::files {
namespace {

using testing::FakeFileSystem;

constexpr size_t kMiB = size_t{1} << 20;
// Ten pieces of 1 MiB, so that every count of threads below makes several pieces, the last one
// short.
constexpr size_t kFileBytes = 9 * kMiB + 123;

// Bytes that differ from one place to the next, so that a piece put in the wrong place shows.
std::vector<uint8_t> Varied(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return bytes;
}

struct Outcome {
  std::optional<std::vector<uint8_t>> bytes;  // nothing: the read failed
  std::string reason;
  bool operator==(const Outcome&) const = default;
};

Outcome Read(FakeFileSystem& disk, int threadCount) {
  WorkerThreads threads(threadCount);
  LargeBytes bytes;
  Outcome outcome;
  if (const std::optional<InputProblem> failure =
          TryReadWhole("BIG.WAX", SIZE_MAX, bytes, disk, &threads)) {
    EXPECT_EQ(failure->fault, InputFault::kCannotRead);
    EXPECT_TRUE(bytes.empty());
    outcome.reason = failure->reason;
  } else {
    outcome.bytes.emplace(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(disk.OpenCount(), 0u);
  return outcome;
}

TEST(LargeRead, GivesWhatOneReadFromStartToEndGives) {
  struct Case {
    const char* what;
    size_t cutAt;      // the file ends here for the reads; SIZE_MAX: not cut
    size_t failFrom;   // reads from here on fail with EIO; SIZE_MAX: none
    size_t bytesKept;  // SIZE_MAX: the read fails
  };
  const size_t kFails = SIZE_MAX;
  const std::vector<uint8_t> file = Varied(kFileBytes);
  for (const Case& c : {
           Case{"whole", SIZE_MAX, SIZE_MAX, kFileBytes},
           {"cut inside a piece", 3 * kMiB + 5, SIZE_MAX, 3 * kMiB + 5},
           {"cut at a piece's end", 4 * kMiB, SIZE_MAX, 4 * kMiB},
           {"cut in the last piece", 9 * kMiB + 1, SIZE_MAX, 9 * kMiB + 1},
           {"cut to nothing", 0, SIZE_MAX, 0},
           {"a failure in the first piece", SIZE_MAX, 1000, kFails},
           {"a failure in a middle piece", SIZE_MAX, 6 * kMiB + 7, kFails},
           {"a failure in the last piece", SIZE_MAX, 9 * kMiB, kFails},
           {"a failure past a cut, never reached", 3 * kMiB, 6 * kMiB, 3 * kMiB},
           {"a failure before a cut", 7 * kMiB, 2 * kMiB + 1, kFails},
       }) {
    for (const size_t mostPerRead : {size_t{SIZE_MAX}, size_t{256 * 1024 + 3}}) {
      for (const int threads : {0, 1, 2, 7, 8}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads, " +
                     std::to_string(mostPerRead) + " bytes a read at most");
        FakeFileSystem disk;
        disk.AddFile("big.wax", file);
        disk.readableBytes = c.cutAt;
        disk.mostPerRead = mostPerRead;
        disk.beforeReadAt = [&](off_t position) {
          return static_cast<size_t>(position) >= c.failFrom ? EIO : 0;
        };
        Outcome expected;
        if (c.bytesKept == kFails) {
          expected.reason = "Input/output error";
        } else {
          expected.bytes.emplace(file.begin(), file.begin() + static_cast<ptrdiff_t>(c.bytesKept));
        }
        EXPECT_EQ(Read(disk, threads), expected);
      }
    }
  }
}

// A stop signal during the read ends it after the reads under way, and nothing is given.
TEST(LargeRead, EndsAtAStopSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int threadCount : {0, 3}) {
    SCOPED_TRACE(std::to_string(threadCount) + " threads");
    EXPECT_EXIT(
        {
          InstallStopSignals();
          FakeFileSystem disk;
          disk.AddFile("big.wax", Varied(kFileBytes));
          disk.mostPerRead = 64 * 1024;  // 145 reads in all
          std::atomic<int> reads = 0;
          disk.beforeReadAt = [&](off_t) {
            // To the process, as a user's signal comes: the workers hold it back for the main
            // thread, whose handler notes it whenever it runs; from then on each reader may
            // finish the read it is in, and no more.
            if (++reads == 10) {
              kill(getpid(), SIGUSR1);
              while (StopSignal() == 0) std::this_thread::yield();
            }
            return 0;
          };
          WorkerThreads threads(threadCount);
          LargeBytes bytes;
          int status = 1;
          try {
            TryReadWhole("BIG.WAX", SIZE_MAX, bytes, disk, &threads);
          } catch (const Fault& fault) {
            if (fault.kind == FaultKind::kStopped && reads <= 10 + 4 && disk.OpenCount() == 0)
              status = 128 + fault.signal;
          }
          std::_Exit(status);
        },
        ::testing::ExitedWithCode(128 + SIGUSR1), "");
  }
}

}  // namespace
}  // namespace torven::files
