/*
 * Checks OutputDrain against a real pipe that can be filled, emptied and closed. Add writes what
 * fits and keeps the rest pending, OfferSometimes retries only after some time has passed, and
 * Finish stays until the rest is written or the reader is gone. Times are passed in by the test,
 * so the retry interval is checked without sleeping.
 */
#include "terminal/output_drain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace torven::terminal {
namespace {

using std::chrono::milliseconds;
using Time = OutputDrain::Clock::time_point;

// A pipe whose writing end never blocks, as the terminal's picture descriptor.
struct Pipe {
  Pipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
  }
  // Makes a single read, so it may return less than `atMost`; end of file and errors give an empty
  // string.
  std::string ReadAll(size_t atMost) const {
    std::string got(atMost, '\0');
    ssize_t n = read(ends[0], got.data(), got.size());
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return got;
  }
  int ends[2] = {-1, -1};
};

TEST(OutputDrainTest, AFullTerminalIsOfferedMoreNowAndThenNeverWaitedFor) {
  Pipe pipe;
  // Asking for the capacity keeps the sums exact whatever the system's pipe size is: capacity +
  // 1000 bytes leave 1000 pending.
  const int capacity = fcntl(pipe.ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  OutputDrain drain(pipe.ends[1]);
  const Time start{};
  const std::string picture(static_cast<size_t>(capacity) + 1000, 'p');
  drain.Add(picture, start);
  EXPECT_EQ(drain.Pending(), 1000u) << "what the pipe took went at once";

  // The pipe is empty from here on, so the refusal at 3 ms comes from the clock and not from a
  // lack of room.
  EXPECT_EQ(pipe.ReadAll(static_cast<size_t>(capacity)).size(), static_cast<size_t>(capacity));
  EXPECT_FALSE(drain.OfferSometimes(start + milliseconds(3))) << "offered again too soon";
  EXPECT_EQ(drain.Pending(), 1000u);
  EXPECT_TRUE(drain.OfferSometimes(start + milliseconds(4)));
  EXPECT_EQ(drain.Pending(), 0u);
  EXPECT_EQ(pipe.ReadAll(2000), std::string(1000, 'p'));
  EXPECT_TRUE(drain.OfferSometimes(start + milliseconds(5))) << "nothing waits";
}

TEST(OutputDrainTest, FinishWaitsForTheTerminalAndGivesUpWhenItIsGone) {
  Pipe pipe;
  const int capacity = fcntl(pipe.ends[1], F_GETPIPE_SZ);
  OutputDrain drain(pipe.ends[1]);
  const std::string picture(static_cast<size_t>(capacity) * 3, 'q');
  drain.Add(picture, Time{});
  std::string got;
  // Three pipefuls cannot fit at once, so Finish needs this second thread to make room as it
  // writes.
  std::thread reader([&] {
    while (got.size() < picture.size()) got += pipe.ReadAll(65536);
  });
  drain.Finish();
  reader.join();
  EXPECT_EQ(drain.Pending(), 0u);
  EXPECT_EQ(got, picture);

  // A reader that has gone: the bytes are dropped, nothing hangs (SIGPIPE is ignored here).
  signal(SIGPIPE, SIG_IGN);
  close(pipe.ends[0]);
  // Gives the destructor a valid descriptor to close in place of the one closed above.
  pipe.ends[0] = open("/dev/null", O_RDONLY);
  drain.Add(picture, Time{});
  drain.Finish();
  EXPECT_EQ(drain.Pending(), 0u);
}

}  // namespace
}  // namespace torven::terminal
