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
#include "terminal/picture_presenter.h"
#include "terminal/terminal_picture.h"
#include "terminal/terminal_picture_thread.h"

namespace torven::terminal {

/// Where the preview goes, in cells (row and column 1-based); empty without room.
struct PreviewArea {
  int row = 0;
  int column = 0;
  int columns = 0;
  int rows = 0;
  bool Empty() const { return columns <= 0 || rows <= 0; }
  bool operator==(const PreviewArea&) const = default;
};

/// The room beside the 80 x 25 screen of a `columns` x `rows` terminal: to its right, or below it
/// when that is larger, one blank column or row apart; the terminal's last row is left alone
/// (writing its last cell would scroll). Empty for a terminal of 80 x 25 or smaller.
PreviewArea PreviewAreaFor(int columns, int rows);

/// Every cell of `area` as the preview of `preview`: its number, its verdict, then its picture at
/// the largest whole scale that fits (or scaled down, and saying so) in half-block cells, or the
/// fault's text. Where `pixels` says the terminal shows sixel or kitty pictures and the graphics
/// screen's 320 x 200 fits below the text, the picture is one of real pixels: the frame scaled up
/// in its top-left corner. The cursor and attributes are left as they were.
std::string PreviewCells(const display::FramePreview& preview, const PreviewArea& area,
                         ColourDepth depth, bool utf8, const PictureSetup& pixels = {});

/// Every cell of `area` blank (and a kitty picture removed), the cursor and attributes left as
/// they were.
std::string BlankArea(const PreviewArea& area, bool kitty = false);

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

  ColourDepth depth_;
  bool utf8_;
  Writer write_;
  display::PreviewMaker maker_;
  PictureSetup pixels_;
  PreviewArea area_;
  int32_t wanted_ = 0;
  int32_t shown_ = 0;  // the frame the area shows, 0 for none
  bool drawn_ = false;
  bool making_ = false;
  int32_t makingFrame_ = 0;
  PreviewArea makingArea_;
  int written_ = 0;
  PictureThread thread_;
};

}  // namespace torven::terminal
