/*
 * Runs an OutputDrain against pipes that play the terminal, filled to capacity so that the drain
 * has to keep bytes back. Add and the offers write what fits without waiting, while Finish waits
 * until the bytes are gone or until its deadline, a stop signal or a stalled terminal ends the
 * wait. The pacing of offers is checked with made-up times, the waits with the real clock.
 */
#include "terminal/detail/output_drain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/stop.h"

namespace torven::terminal {
namespace {

using std::chrono::milliseconds;
using Clock = OutputDrain::Clock;
using Time = Clock::time_point;

// A pipe whose writing end never blocks, as the terminal's own descriptor.
struct Pipe {
  Pipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // Only the writing end is made non-blocking; a read from the empty pipe still waits.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
  }
  // Does a single read, so it returns what is there, up to `atMost` bytes, and an empty string at
  // the end or on an error.
  std::string ReadAll(size_t atMost) const {
    std::string got(atMost, '\0');
    ssize_t n = read(ends[0], got.data(), got.size());
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return got;
  }
  size_t Capacity() const { return static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ)); }
  int ends[2] = {-1, -1};
};

TEST(OutputDrainTest, AFullTerminalIsOfferedMoreNowAndThenNeverWaitedFor) {
  Pipe pipe;
  const size_t capacity = pipe.Capacity();
  OutputDrain drain(pipe.ends[1]);
  // Times are handed in here, so the 3 and 4 ms below do not depend on how fast the test runs.
  const Time start{};
  const std::string picture(capacity + 1000, 'p');
  drain.Add(picture, start);
  EXPECT_EQ(drain.Pending(), 1000u) << "what the pipe took went at once";

  EXPECT_EQ(pipe.ReadAll(capacity).size(), capacity);
  EXPECT_FALSE(drain.OfferSometimes(start + milliseconds(3))) << "offered again too soon";
  EXPECT_EQ(drain.Pending(), 1000u);
  EXPECT_TRUE(drain.OfferSometimes(start + milliseconds(4)));
  EXPECT_EQ(drain.Pending(), 0u);
  EXPECT_EQ(pipe.ReadAll(2000), std::string(1000, 'p'));
  EXPECT_TRUE(drain.OfferSometimes(start + milliseconds(5))) << "nothing waits";
}

TEST(OutputDrainTest, FinishWaitsForTheTerminalUntilItsDeadline) {
  Pipe pipe;
  const std::string picture(pipe.Capacity() * 3, 'q');
  {
    SCOPED_TRACE("a terminal that reads");
    OutputDrain drain(pipe.ends[1]);
    drain.Add(picture);
    std::string got;
    // Only this thread touches `got` until the join. It stops at the picture's full size, since
    // one more read would block on the empty pipe.
    std::thread reader([&] {
      while (got.size() < picture.size()) got += pipe.ReadAll(65536);
    });
    EXPECT_TRUE(drain.Finish(Clock::now() + std::chrono::seconds(10)));
    reader.join();
    EXPECT_EQ(drain.Pending(), 0u);
    EXPECT_EQ(got, picture);
  }
  {
    SCOPED_TRACE("a terminal that takes nothing more");
    OutputDrain drain(pipe.ends[1]);
    drain.Add(picture);
    const Time start = Clock::now();
    EXPECT_FALSE(drain.Finish(start + milliseconds(100)));
    EXPECT_GE(Clock::now() - start, milliseconds(100));
    // The pipe took one capacity and nobody reads, so two of the picture's three stay pending.
    EXPECT_EQ(drain.Pending(), picture.size() - pipe.Capacity()) << "nothing is dropped";
    EXPECT_FALSE(drain.Stalled()) << "not after a tenth of a second";
  }
  {
    SCOPED_TRACE("a terminal that is gone: the bytes are dropped, nothing hangs");
    // With the signal ignored, a write to a pipe without a reader fails with an error instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    close(pipe.ends[0]);
    // A valid descriptor takes the closed one's place, for the destructor of Pipe to close.
    pipe.ends[0] = open("/dev/null", O_RDONLY);
    OutputDrain drain(pipe.ends[1]);
    drain.Add(picture);
    EXPECT_TRUE(drain.Finish(Clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(drain.Pending(), 0u);
    drain.Add("more");
    EXPECT_EQ(drain.Pending(), 0u);
  }
}

// A terminal that took nothing for a whole wait is not waited for again: each later wait would
// cost as much, for nothing, until it takes bytes again.
TEST(OutputDrainTest, ATerminalThatTakesNothingForTheLongestWaitIsNotWaitedForAgain) {
  Pipe pipe;
  OutputDrain drain(pipe.ends[1]);
  drain.Add(std::string(pipe.Capacity() + 10, 's'));
  Time start = Clock::now();
  EXPECT_FALSE(drain.Finish(start + OutputDrain::kLongestWait));
  EXPECT_TRUE(drain.Stalled());

  start = Clock::now();
  drain.Add("and the summary");
  // The deadline is ten seconds off, but a stalled drain returns long before it.
  EXPECT_FALSE(drain.Finish(start + std::chrono::seconds(10)));
  EXPECT_LT(Clock::now() - start, milliseconds(100));

  pipe.ReadAll(8192);  // a pipe takes more once a page of it is free
  drain.Offer();
  EXPECT_FALSE(drain.Stalled()) << "it took bytes again";
}

// Last in this file: the stop signal stays noted for the rest of the process.
TEST(OutputDrainTest, AStopSignalEndsAWaitUnlessItIsThroughStops) {
  // The handlers have to be in place before SIGTERM is sent, as its default action would end the
  // test process.
  InstallStopSignals();
  Pipe pipe;
  OutputDrain drain(pipe.ends[1]);
  drain.Add(std::string(pipe.Capacity() + 10, 't'));
  std::thread signaller([] {
    std::this_thread::sleep_for(milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  Time start = Clock::now();
  EXPECT_FALSE(drain.Finish(start + std::chrono::seconds(10)));
  signaller.join();
  EXPECT_LT(Clock::now() - start, milliseconds(500));
  ASSERT_EQ(StopSignal(), SIGTERM);

  start = Clock::now();
  // The signal is still noted, so it is the second argument that lets this wait run its full 200
  // ms.
  EXPECT_FALSE(drain.Finish(start + milliseconds(200), true));
  EXPECT_GE(Clock::now() - start, milliseconds(200)) << "the last screens get their time";
}

}  // namespace
}  // namespace torven::terminal
