/*
 * Drives PictureThread through its calls and compares the bytes it hands out with those of a
 * PictureEncoder or EncodeSixel called directly. Start sets a picture going, Wait and Take bring
 * it back, and MakeNow makes one for the caller at once; both ways share one memory of the cells
 * already sent, so the order of calls decides the bytes. Some tests pass a Maker of their own that
 * hangs, throws or names its image. The seccomp filter of the last test cannot be removed once
 * set, so the tests that need threads come before it.
 */
#include "terminal/detail/terminal_picture_thread.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "base/stop.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {
namespace {

// A graphics screen with a palette of greys, filled with `colour` and a square of `square`.
display::Graphics Screen(int colour, int square) {
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  std::array<uint8_t, 768> palette{};
  // Masking with 63 keeps each component in 0 to 63, so colours 64 apart share a grey; the colours
  // used here, 1, 2, 3, 15 and 40, all differ.
  for (int i = 0; i < 256; ++i)
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i & 63);
  graphics.SetPalette(palette, 0, 255);
  graphics.FillRectangle(colour, 0, 0, 319, 199);
  // Two screens that differ only in `square` differ in pixel rows 0 to 98 alone, which leaves the
  // lower cell rows unchanged between them.
  graphics.FillRectangle(square, 0, 0, 98, 98);
  graphics.DrawText(15, 0, "Frame 1 of 2", 0, 120);
  return graphics;
}

std::string Taken(PictureThread& pictures) {
  // Taking matters as much as waiting: Start refuses the next picture until this one has been
  // taken.
  pictures.Wait();
  std::string out;
  PictureThread::Duration cost{};
  EXPECT_TRUE(pictures.Take(out, cost));
  return out;
}

TEST(PictureThreadTest, PicturesComeOutWholeAndInTheOrderAsked) {
  const display::Graphics first = Screen(1, 15), second = Screen(1, 40), third = Screen(2, 40);
  // The first field is 0 for character cells and otherwise the scale of a pixel picture; the
  // second asks for a Kitty image instead of sixels.
  const PictureForm cells{0, false, ColourDepth::k256, true};
  // The reference must be given the same screens in the same order as the thread, since what it
  // sends depends on what it sent before.
  PictureEncoder reference;
  reference.Fit(80, 24);
  PictureThread pictures;
  pictures.Fit(80, 24);

  ASSERT_TRUE(pictures.Start(first, cells));
  EXPECT_FALSE(pictures.Start(second, cells)) << "a second picture while one is not taken";
  std::string expected;
  reference.Encode(first, cells.depth, cells.utf8, expected);
  EXPECT_EQ(Taken(pictures), expected);

  // The cells sent are remembered across the thread and the caller: only changed rows follow.
  ASSERT_TRUE(pictures.Start(second, cells));
  std::string out;
  // The second picture is still not taken, so MakeNow has to put it into `out` before the third.
  // Were it dropped, the encoder would count rows as sent that the terminal did not get.
  pictures.MakeNow(third, cells, out);
  expected.clear();
  reference.Encode(second, cells.depth, cells.utf8, expected);
  reference.Encode(third, cells.depth, cells.utf8, expected);
  EXPECT_EQ(out, expected);

  const PictureForm sixel{2, false, ColourDepth::k256, true};
  ASSERT_TRUE(pictures.Start(first, sixel));
  // A sixel picture starts by sending the cursor home and is sent whole, whatever cells went
  // before. The cell height is 0, so no rows are added below the screen.
  expected = "\x1b[H";
  EncodeSixel(first, 2, 0, expected);
  EXPECT_EQ(Taken(pictures), expected);
  pictures.Stop();
}

TEST(PictureThreadTest, AFitDropsThePictureNotTakenAndSendsAllAgain) {
  const display::Graphics screen = Screen(3, 15);
  const PictureForm cells{0, false, ColourDepth::k256, true};
  PictureThread pictures;
  pictures.Fit(80, 24);
  std::string out;
  // Now the encoder remembers this very screen, and encoding it again would give nothing. A full
  // picture at the end therefore shows that Fit cleared that memory.
  pictures.MakeNow(screen, cells, out);
  ASSERT_TRUE(pictures.Start(screen, cells));
  pictures.Fit(80, 24);
  PictureThread::Duration cost{};
  EXPECT_FALSE(pictures.Take(out, cost));

  PictureEncoder fresh;
  fresh.Fit(80, 24);
  std::string expected;
  fresh.Encode(screen, cells.depth, cells.utf8, expected);
  out.clear();
  pictures.MakeNow(screen, cells, out);
  EXPECT_EQ(out, expected);
}

using Clock = std::chrono::steady_clock;

// A picture that never ends until `release` is set, as one inside a library that waits for
// threads that never came.
PictureThread::Maker Endless(std::shared_ptr<std::atomic<bool>> release) {
  // The flag is captured by shared ownership because the loop can outlive both the PictureThread
  // and the test's own pointer.
  return [release](PictureEncoder&, const display::Graphics&, const PictureForm&, std::string&) {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
}

TEST(PictureThreadTest, KittyPicturesTakeTurnsWithTheImageOnTheScreen) {
  // Each picture says which image it is placed as.
  const PictureThread::Maker sayImage = [](PictureEncoder&, const display::Graphics&,
                                           const PictureForm& form, std::string& said) {
    said += std::to_string(form.kittyImage) + ";";
  };
  PictureThread pictures(sayImage);
  const display::Graphics screen = Screen(1, 15);
  const PictureForm kitty{3, true, ColourDepth::k256, true};
  // The pair alternates so that the new image is built under a number not on the screen, and the
  // old one can stay until the new one is whole.
  const int a = kKittyImages[0], b = kKittyImages[1];
  ASSERT_TRUE(pictures.Start(screen, kitty));
  EXPECT_EQ(Taken(pictures), std::to_string(a) + ";");
  ASSERT_TRUE(pictures.Start(screen, kitty));
  EXPECT_EQ(Taken(pictures), std::to_string(b) + ";");
  // A picture dropped by a resize never showed: the next takes over from the last one taken.
  ASSERT_TRUE(pictures.Start(screen, kitty));
  pictures.Fit(80, 24);
  // The dropped picture had been given a, but b is still the last one taken, so a is used again.
  // Counting pictures started instead would give b and replace the image being shown.
  ASSERT_TRUE(pictures.Again(kitty));
  EXPECT_EQ(Taken(pictures), std::to_string(a) + ";");
  // Made at once behind one being made: each after the other.
  ASSERT_TRUE(pictures.Start(screen, kitty));
  std::string out;
  pictures.MakeNow(screen, kitty, out);
  EXPECT_EQ(out, std::to_string(b) + ";" + std::to_string(a) + ";");
  ASSERT_TRUE(pictures.Start(screen, kitty));
  EXPECT_EQ(Taken(pictures), std::to_string(b) + ";");
  pictures.Stop();

  // Another maker's pictures take turns in a pair of their own.
  PictureThread ahead(sayImage, kKittyImages[2]);
  std::string made;
  ahead.MakeNow(screen, kitty, made);
  ahead.MakeNow(screen, kitty, made);
  EXPECT_EQ(made, std::to_string(kKittyImages[2]) + ";" + std::to_string(kKittyImages[3]) + ";");
}

TEST(PictureThreadTest, APictureThatNeverEndsIsGivenUpAfterOnePicturesTime) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  const display::Graphics screen = Screen(3, 15);
  const PictureForm cells{0, false, ColourDepth::k256, true};
  {
    // The inner scope makes the destructor run while the maker still loops; a destructor that
    // joined the thread would hang here.
    PictureThread pictures(Endless(release));
    pictures.Fit(80, 24);
    ASSERT_TRUE(pictures.Start(screen, cells));
    EXPECT_TRUE(pictures.Busy());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(pictures.Wait());
    const auto waited = Clock::now() - start;
    // The clock starts after Start, so the full limit has to pass within Wait itself; the upper
    // bound leaves two seconds for a busy machine.
    EXPECT_GE(waited, PictureThread::kLongestWait);
    EXPECT_LT(waited, PictureThread::kLongestWait + std::chrono::seconds(2));
    EXPECT_TRUE(pictures.GivenUp());
    EXPECT_FALSE(pictures.Busy());
    EXPECT_FALSE(pictures.Start(screen, cells)) << "no picture after one was given up";
    std::string out;
    // Once the pictures are given up, MakeNow writes nothing and Fit still returns, although the
    // old maker is running.
    pictures.MakeNow(screen, cells, out);
    pictures.Fit(40, 12);
    EXPECT_EQ(out, "");
  }  // the thread is left to itself, not waited for
  release->store(true);
}

// A picture that cannot get the memory it needs ends the pictures, on the thread and made by the
// caller alike; nothing escapes the thread, and the run goes on.
TEST(PictureThreadTest, APictureWithoutMemoryGivesThePicturesUp) {
  // An exception that left a thread's function would end the process through std::terminate, so
  // the throw has to be caught on the thread.
  const PictureThread::Maker noMemory = [](PictureEncoder&, const display::Graphics&,
                                           const PictureForm&,
                                           std::string&) { throw std::bad_alloc(); };
  const display::Graphics screen = Screen(3, 15);
  const PictureForm cells{0, false, ColourDepth::k256, true};
  for (const bool onTheThread : {true, false}) {
    SCOPED_TRACE(onTheThread ? "on the thread" : "by the caller");
    PictureThread pictures(noMemory);
    std::string out;
    if (onTheThread) {
      // Start succeeds because the failure comes only while the picture is made; it shows in the
      // result of Wait.
      ASSERT_TRUE(pictures.Start(screen, cells));
      EXPECT_FALSE(pictures.Wait());
    } else {
      pictures.MakeNow(screen, cells, out);
    }
    EXPECT_TRUE(pictures.GivenUp());
    EXPECT_EQ(out, "");
    EXPECT_FALSE(pictures.Start(screen, cells));
    pictures.Stop();
  }
}

TEST(PictureThreadTest, AStopSignalEndsTheWaitForAPictureAtOnce) {
  // The handlers must be in place before the signal is sent, or SIGTERM would end the test
  // process.
  InstallStopSignals();
  auto release = std::make_shared<std::atomic<bool>>(false);
  const display::Graphics screen = Screen(3, 15);
  {
    PictureThread pictures(Endless(release));
    ASSERT_TRUE(pictures.Start(screen, PictureForm{2, false, ColourDepth::k256, true}));
    std::thread signaller([] {
      // The delay gives Stop time to be waiting already when the signal arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(getpid(), SIGTERM);
    });
    const Clock::time_point start = Clock::now();
    pictures.Stop();
    signaller.join();
    // Half the limit tells a wait ended by the signal from one that merely ran out.
    EXPECT_LT(Clock::now() - start, PictureThread::kLongestWait / 2);
    EXPECT_EQ(StopSignal(), SIGTERM);
  }
  release->store(true);
}

// From now on in this process no thread can be made: clone3 is unknown, clone of a thread fails
// for want of resources, as under a tight process limit.
bool RefuseThreads() {
#if defined(__x86_64__)
  // System call numbers differ between architectures, so the filter compares the architecture
  // before it looks at a number.
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // The flags are the first argument of clone on both architectures, and CLONE_THREAD lies within
  // the 32 bits that one BPF load fetches.
  constexpr uint32_t kFlags = offsetof(seccomp_data, args);  // the low half: little-endian
  // Jump offsets count from the instruction after the jump, so adding or removing an entry means
  // recounting them. At 7, a clone with CLONE_THREAD skips one entry and lands on 9, EAGAIN;
  // without it, it falls to 8 and is allowed.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 4, 0),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 2),
      /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
      /* 8 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
  // process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(PictureThreadTest, WithoutThreadsThePicturesAreMadeByTheCaller) {
  if (!RefuseThreads()) GTEST_SKIP() << "the kernel refused the seccomp filter";
  // Constructing the thread throws, so join is not reached. This proves the filter works before
  // anything is concluded from it.
  EXPECT_THROW(std::thread([] {}).join(), std::system_error) << "the filter refuses threads";
  const display::Graphics screen = Screen(1, 15);
  const PictureForm cells{0, false, ColourDepth::kTrueColour, true};
  PictureEncoder reference;
  reference.Fit(80, 24);
  std::string expected;
  reference.Encode(screen, cells.depth, cells.utf8, expected);

  // Created after the filter is set, so whichever call tries to make the thread meets the refusal.
  PictureThread pictures;
  pictures.Fit(80, 24);
  ASSERT_TRUE(pictures.Start(screen, cells));
  // Start accepts the picture all the same, and leaves nothing running behind it.
  EXPECT_FALSE(pictures.Busy());
  EXPECT_EQ(Taken(pictures), expected);
  pictures.Stop();
}

}  // namespace
}  // namespace torven::terminal
