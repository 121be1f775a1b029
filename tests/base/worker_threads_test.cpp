// The run's worker threads: every thread that takes a job up runs it once, and a job withdrawn by
// Finish is never started afterwards, so that its owner may let go of what the job reads.
#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace torven {
namespace {

TEST(WorkerThreads, AJobWithdrawnIsNeverStartedAfterFinish) {
  WorkerThreads threads(4);
  ASSERT_EQ(threads.Start(), 4);
  for (int round = 0; round < 200; ++round) {
    // Every thread takes the first job up, each once, before it is let go.
    std::atomic<int> entered = 0, bits = 0;
    std::atomic<bool> go = false;
    threads.Begin([&](int worker) {
      ++entered;
      bits |= 1 << worker;
      while (!go) std::this_thread::yield();
    });
    while (entered < 4) std::this_thread::yield();
    go = true;
    threads.Finish();
    EXPECT_EQ(entered, 4);
    EXPECT_EQ(bits, 0b1111);

    // Withdrawn at once: threads slow to wake skip it, and none starts it once Finish is back.
    std::atomic<bool> finished = false;
    std::atomic<int> lateStarts = 0, starts = 0;
    threads.Begin([&](int) {
      ++starts;
      if (finished) ++lateStarts;
    });
    threads.Finish();
    finished = true;
    EXPECT_LE(starts, 4);

    // The next job still reaches every thread.
    std::atomic<int> next = 0;
    threads.Begin([&](int) { ++next; });
    while (next < 4) std::this_thread::yield();
    threads.Finish();
    EXPECT_EQ(lateStarts, 0);
  }
}

}  // namespace
}  // namespace torven
