#include "terminal/detail/picture_presenter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// A terminal that takes a page at a time, a millisecond apart; or nothing at all.
class SlowTerminal {
 public:
  explicit SlowTerminal(bool reads) {
    EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
    fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    if (reads) reader_ = std::thread([this] { Read(); });
  }
  ~SlowTerminal() { End(); }
  int Fd() const { return ends_[1]; }
  /// Nothing more is written: returns all it took.
  std::string End() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
    if (reader_.joinable()) reader_.join();
    if (ends_[0] >= 0) close(ends_[0]);
    ends_[0] = -1;
    return taken_;
  }

 private:
  void Read() {
    char page[4096];
    for (ssize_t n; (n = read(ends_[0], page, sizeof page)) > 0;) {
      taken_.append(page, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int ends_[2] = {-1, -1};
  std::thread reader_;
  std::string taken_;  // the reader's until it has ended
};

// A screen whose every cell row differs, so that a picture is much larger than the terminal takes
// at once.
display::Graphics Busy(int shade) {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
  graphics.SetPalette(palette, 0, 255);
  for (int y = 0; y < 200; y += 2) graphics.FillRectangle((y * 7 + shade) % 256, 0, y, 319, y + 1);
  return graphics;
}

// Each picture goes out whole before drawing goes on: no half of it waits in the drain for the
// next, however slowly the terminal takes it.
TEST(PicturePresenterTest, APictureGoesOutWholeBeforeDrawingGoesOn) {
  SlowTerminal terminal(true);
  OutputDrain drain(terminal.Fd());
  display::Graphics graphics = Busy(0);
  PicturePresenter pictures(graphics, ColourDepth::kTrueColour, true, true, drain);
  pictures.Fit(80, 25);
  pictures.Show(false);  // the black screen, then the first picture on the thread
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (bool due = false; !due && Clock::now() < deadline;) {
    due = pictures.Due();
    ASSERT_EQ(drain.Pending(), 0u) << "a picture handed over goes out whole";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  graphics = Busy(1);
  pictures.Show(true);
  EXPECT_EQ(drain.Pending(), 0u);
  const std::string taken = terminal.End();
  EXPECT_GT(taken.size(), 4 * 4096u);
  EXPECT_TRUE(taken.ends_with("\x1b[0m")) << "the last row sent whole";
}

// A terminal that takes nothing holds a picture for about a second, then no more pictures come.
TEST(PicturePresenterTest, ATerminalThatTakesNothingEndsThePicturesAfterASecond) {
  SlowTerminal terminal(false);
  OutputDrain drain(terminal.Fd());
  display::Graphics graphics = Busy(0);
  PicturePresenter pictures(graphics, ColourDepth::kTrueColour, true, true, drain);
  pictures.Fit(80, 25);
  pictures.Show(false);  // the black screen fits, the first picture does not
  Clock::duration longest{};
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
       longest < OutputDrain::kLongestWait / 2 && Clock::now() < end;) {
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(pictures.Due());
    longest = std::max(longest, Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(longest, OutputDrain::kLongestWait);
  EXPECT_LT(longest, OutputDrain::kLongestWait + std::chrono::seconds(1));

  const size_t pending = drain.Pending();
  graphics = Busy(1);
  const Clock::time_point later = Clock::now();
  EXPECT_FALSE(pictures.Due());
  pictures.Show(false);
  pictures.Show(true);
  pictures.Leave();
  EXPECT_LT(Clock::now() - later, std::chrono::milliseconds(100)) << "not waited for again";
  EXPECT_LE(drain.Pending(), pending + 16) << "no picture after it, only the attributes' reset";
}

}  // namespace
}  // namespace torven::terminal
