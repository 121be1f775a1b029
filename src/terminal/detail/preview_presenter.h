// The browser's preview on the terminal: a frame of the window drawn in the room beside the 80 x 25
// screen, made on a picture thread of its own from the frame's bytes. Only the latest frame asked
// for is ever made next, so keys never wait and pictures never queue up. Used by the curses
// presentation while the text screen is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "display/display.h"
#include "terminal/detail/picture_presenter.h"
#include "terminal/detail/preview_picture.h"
#include "terminal/detail/terminal_picture.h"
#include "terminal/detail/terminal_picture_thread.h"

namespace torven::terminal {

class PreviewPresenter {
 public:
  /// Writes bytes to the terminal, after curses' own output.
  using Writer = std::function<void(std::string_view bytes)>;

  PreviewPresenter(ColourDepth depth, bool utf8, Writer write);
  ~PreviewPresenter() { Stop(); }
  PreviewPresenter(const PreviewPresenter&) = delete;
  PreviewPresenter& operator=(const PreviewPresenter&) = delete;

  /// Pictures of real pixels as `pixels` says, from the next preview on.
  void UsePixels(const PictureSetup& pixels);
  /// Previews are made by `maker`; an empty maker ends them and blanks what was drawn.
  void Use(display::PreviewMaker maker);
  /// The frame to show.
  void Want(int32_t frameNumber);
  /// The terminal is (now) `columns` x `rows`; the preview is drawn again for that size.
  void Fit(int columns, int rows);
  /// The screen was cleared: the preview is drawn again.
  void Invalidate();
  /// Writes a finished preview that is still wanted and starts the next one wanted. Never waits.
  void Poll();
  /// True while a preview is being made or waits to be.
  bool Pending() const;
  /// How many previews were written.
  int Written() const { return written_; }
  /// Ends the thread; idempotent.
  void Stop();

 private:
  void DropMade();
  void Place();

  ColourDepth depth_;
  bool utf8_;
  Writer write_;
  display::PreviewMaker maker_;
  PictureSetup pixels_;
  int columns_ = 0, rows_ = 0;
  PreviewArea area_;
  int32_t wanted_ = 0;
  int32_t shown_ = 0;  // the frame the area shows, 0 for none
  bool drawn_ = false;
  bool making_ = false;
  int32_t makingFrame_ = 0;
  PreviewArea makingArea_;
  int written_ = 0;
  int kittyImage_ = kKittyImages[1];  // of the last preview written: the next takes the other
  PictureThread thread_;
};

}  // namespace torven::terminal
