// The graphics screen on the terminal: pictures made on the picture thread, when the pacer says
// one is due, each sent whole through the drain before drawing goes on. A terminal that does not
// take one within about a second ends the pictures. Used by the curses presentation while the
// graphics screen is shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "display/graphics.h"
#include "terminal/detail/output_drain.h"
#include "terminal/detail/picture_pacer.h"
#include "terminal/detail/terminal_picture_thread.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {

enum class PictureKind { kCells, kSixel, kKitty };

/// How the terminal shows pictures, as it said at start-up.
struct PictureSetup {
  PictureKind kind = PictureKind::kCells;
  double cellWidth = 0;  // pixels of a text cell, when known
  double cellHeight = 0;
};

class PicturePresenter {
 public:
  using Clock = std::chrono::steady_clock;

  /// `lastCell`: the bottom right cell can be written without scrolling the screen. The pictures
  /// go out through `drain`.
  PicturePresenter(const display::Graphics& graphics, ColourDepth depth, bool utf8, bool lastCell,
                   OutputDrain& drain);
  ~PicturePresenter();
  PicturePresenter(const PicturePresenter&) = delete;
  PicturePresenter& operator=(const PicturePresenter&) = delete;

  /// Shows pictures as `setup` says (cells until told otherwise).
  void Use(const PictureSetup& setup);
  /// The terminal is (now) `columns` x `rows`; a picture on the screen is made again at once for
  /// that size.
  void Fit(int columns, int rows);
  /// How the terminal shows pictures, with the size of a cell in pixels as it is now.
  PictureSetup Measured() const;
  /// True while the pictures own the screen.
  bool Shown() const { return shown_; }
  /// True when the screen changed since its last picture.
  bool Changed() const { return graphics_.Version() != shownVersion_; }
  /// True when a picture is due (see Display::PictureDue). Cheap, never waits.
  bool Due();
  /// Shows the screen: at once with `wait`, else by starting a picture on the thread unless the
  /// terminal is still taking what it was given.
  void Show(bool wait);
  /// Starts making the picture of `screen`, which the screen is to show next, on a thread of its
  /// own: a Show that waits for a picture of that very screen then only sends it.
  void ShowLater(const display::Graphics& screen);
  /// The pictures give the screen back: the picture being made still goes out first, and what
  /// the terminal was given is waited for (at most about a second).
  void Leave();
  /// Ends the picture threads; idempotent.
  void Stop() {
    pictures_.Stop();
    ahead_.Stop();
  }

 private:
  void FitPixels();
  void Take();
  Clock::duration Send(const std::string& bytes);
  bool TakeAhead(std::string& made);
  PictureForm Form() const;
  std::string BlackScreen();

  const display::Graphics& graphics_;
  ColourDepth depth_;
  bool utf8_;
  bool lastCell_;
  int columns_ = 0, rows_ = 0;
  PictureSetup setup_;
  int scale_ = 0;       // of the pixel pictures; 0 for cells
  int cellHeight_ = 0;  // pixels of a text row, as measured
  bool shown_ = false;
  bool blackDue_ = false;  // the pictures own the screen, which has not been made black yet
  uint64_t shownVersion_ = 0;
  PictureThread pictures_;
  // The picture of a screen shown later, made meanwhile.
  PictureThread ahead_{PictureThread::MakePicture, kKittyImages[2]};  // kitty images of its own
  display::Graphics aheadScreen_;
  PictureForm aheadForm_;
  bool aheadStarted_ = false;
  PicturePacer pacer_;
  OutputDrain& drain_;
};

}  // namespace torven::terminal
