// The pictures of the graphics screen made on a thread of their own, so that drawing goes on
// while a picture is made. Used by the curses presentation, which alone writes them out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "display/graphics.h"
#include "terminal/terminal_picture.h"

namespace torven::terminal {

/// How a picture is made: cells (scale 0), or sixel or kitty pixels at a whole scale.
struct PictureForm {
  int scale = 0;
  bool kitty = false;
  ColourDepth depth = ColourDepth::k8;
  bool utf8 = false;
};

/// Every call comes from one thread (the presentation's); the pictures come out in the order
/// they were asked for.
class PictureThread {
 public:
  using Duration = std::chrono::steady_clock::duration;

  PictureThread() = default;
  ~PictureThread();
  PictureThread(const PictureThread&) = delete;
  PictureThread& operator=(const PictureThread&) = delete;

  /// Fits the cell pictures into `columns` x `rows`; the picture made and not taken is dropped.
  void Fit(int columns, int rows);
  /// Forgets what the terminal shows; the picture made and not taken is dropped.
  void Invalidate();
  /// Starts making a picture of a copy of `graphics`; false (nothing started) while the last
  /// one is being made or has not been taken.
  bool Start(const display::Graphics& graphics, const PictureForm& form);
  /// True while a picture is being made. Cheap, never waits.
  bool Busy() const { return started_ && !finished_.load(std::memory_order_acquire); }
  /// Appends the picture made, if one is finished and not taken, and says what it cost.
  bool Take(std::string& out, Duration& cost);
  /// Waits for the picture being made, which then waits to be taken.
  void Wait();
  /// Appends the picture made or being made, if any, then a picture of `graphics` made here;
  /// returns what that one cost.
  Duration MakeNow(const display::Graphics& graphics, const PictureForm& form, std::string& out);
  /// Ends the thread once the picture being made is made; idempotent.
  void Stop();

 private:
  void Work();
  void Drop();

  PictureEncoder cells_;  // the thread's while a picture is being made
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Under mutex_: the job and its result.
  display::Graphics job_;
  PictureForm form_;
  bool jobWaiting_ = false;
  bool quit_ = false;
  std::string made_;
  Duration cost_{};
  std::atomic<bool> finished_{false};  // set under mutex_, peeked at without it
  bool started_ = false;               // the caller's: a picture was started and has not been taken
};

}  // namespace torven::terminal
