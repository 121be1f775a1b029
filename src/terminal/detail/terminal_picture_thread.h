// The pictures of the graphics screen made on a thread of their own, so that drawing goes on
// while a picture is made. Used by the curses presentation, which alone writes them out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "display/graphics.h"
#include "terminal/detail/terminal_picture.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {

/// How a picture is made: cells (scale 0), or sixel or kitty pixels at a whole scale.
struct PictureForm {
  int scale = 0;
  bool kitty = false;
  ColourDepth depth = ColourDepth::k8;
  bool utf8 = false;
  int cellHeight = 0;  // pixels of a text row, where a sixel picture ends; 0 when unknown
  int kittyImage = 0;  // the image a kitty picture is placed as; chosen by the thread
  // Where the graphics screen has just come up: the whole terminal, of blackColumns x blackRows
  // cells, goes black first (BlackTerminal); none while 0.
  int blackColumns = 0, blackRows = 0;
  bool blackLastCell = false;
};

/// Every call comes from one thread (the presentation's); the pictures come out in the order
/// they were asked for, kitty pictures under the image that is not the last one taken. No call
/// waits longer than one picture takes: a picture that does not come in time, or while a stop
/// signal is pending, is given up, and with it every later one; so is a picture that cannot get
/// the memory it needs. Where no thread can be made, the pictures are made by the caller.
class PictureThread {
 public:
  using Duration = std::chrono::steady_clock::duration;
  /// Makes a picture of `graphics` in `form`, appending it to `out`.
  using Maker = std::function<void(PictureEncoder& cells, const display::Graphics& graphics,
                                   const PictureForm& form, std::string& out)>;

  /// Other work for the thread (the browser's preview): appends its picture to `out`.
  using Task = std::function<void(std::string& out)>;

  /// The longest wait for a picture: this, or four times the dearest picture so far.
  static constexpr Duration kLongestWait = std::chrono::seconds(1);

  /// `maker` is for tests; pictures are made by MakePicture. Kitty pictures take turns as
  /// `kittyImage` and the other image of its pair.
  explicit PictureThread(Maker maker = MakePicture, int kittyImage = kKittyImages[0]);
  ~PictureThread();
  PictureThread(const PictureThread&) = delete;
  PictureThread& operator=(const PictureThread&) = delete;

  /// The sixel, kitty or cell picture of `graphics`.
  static void MakePicture(PictureEncoder& cells, const display::Graphics& graphics,
                          const PictureForm& form, std::string& out);

  /// Fits the cell pictures into `columns` x `rows`; the picture made and not taken is dropped.
  void Fit(int columns, int rows);
  /// Forgets what the terminal shows; the picture made and not taken is dropped.
  void Invalidate();
  /// Starts making a picture of a copy of `graphics`; false (nothing started) while the last
  /// one is being made or has not been taken, and once pictures were given up.
  bool Start(const display::Graphics& graphics, const PictureForm& form);
  /// Starts `task` on the thread; false as Start. Taken, waited for and given up as a picture.
  bool StartTask(Task task);
  /// Starts making the screen of the last picture again in `form` (after a resize); false as
  /// Start, or when there was none.
  bool Again(const PictureForm& form);
  /// True while a picture is being made. Cheap, never waits.
  bool Busy() const;
  /// Appends the picture made, if one is finished and not taken, and says what it cost.
  bool Take(std::string& out, Duration& cost);
  /// Waits for the picture being made, which then waits to be taken; false when it was given up.
  bool Wait();
  /// Appends the picture made or being made, if any, then a picture of `graphics` made here;
  /// returns what that one cost (nothing is made once pictures were given up).
  Duration MakeNow(const display::Graphics& graphics, const PictureForm& form, std::string& out);
  /// True once pictures were given up.
  bool GivenUp() const { return givenUp_; }
  /// Gives up the pictures: none is made or handed over from now on.
  void GiveUp();
  /// Ends the thread once the picture being made is made, or leaves it to itself when that is
  /// given up; idempotent.
  void Stop();

 private:
  struct Shared;
  static void Work(const std::shared_ptr<Shared>& shared);
  void Drop();
  void StartThread();
  Duration Make(const display::Graphics& graphics, const PictureForm& form, std::string& out);

  // Shared with the thread, which keeps it alive when it is left to itself.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool threadless_ = false;  // no thread could be made
  bool started_ = false;     // a picture was started and has not been taken
  bool givenUp_ = false;
  Duration dearest_{};      // the longest a picture took
  display::Graphics last_;  // the screen of the last picture
  bool hasLast_ = false;
  int takenImage_;        // the kitty image of the last picture taken
  int startedImage_ = 0;  // of the picture started and not taken; 0 for a task
};

}  // namespace torven::terminal
