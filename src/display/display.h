// The screen/keyboard seam: what the program needs from a terminal. The terminal implementation
// presents the console or graphics model it was made with; tests hand in a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torven::display {

class Graphics;

/// A frame as the browser's preview shows it.
struct FramePreview {
  int32_t number = 0;
  std::string verdict;  // "converts" or "rejects: " and why
  std::string fault;    // the decoder's fault message; then there are no pixels
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;   // width x height palette indices, rows top to bottom
  std::vector<uint8_t> palette;  // 256 x red, green, blue, 0 to 63
};

/// Makes the preview of frame N (1 to the frame count); called on any thread, so it only reads.
using PreviewMaker = std::function<FramePreview(int32_t frameNumber)>;

class Display {
 public:
  virtual ~Display() = default;

  /// Returns at once: an empty text when no key is waiting, else the next key as one character
  /// (its code) or, for an extended key, two: code 0 and the PC scan code (both in keys.h).
  virtual std::string ReadKey() = 0;
  /// Shows the screen, then waits for the next key without using the processor; an empty text
  /// means the input has ended. Throws Fault::Stopped when a stop signal arrives while waiting.
  virtual std::string WaitKey() = 0;
  /// True when keys come from a keyboard (typed ahead keys may be discarded), false for scripted
  /// input, which is never discarded.
  virtual bool KeysAreTyped() const = 0;
  /// Shows the current screen (the text console or the graphics screen, whichever is on).
  virtual void Show() = 0;
  /// True when the graphics screen is shown and a picture of it is due: the last one is older
  /// than a frame period (about 1/30 s, longer when pictures are costly to make, so that making
  /// them stays a small share of the time) and the terminal has taken it. Cheap, never waits. The
  /// conversion draws a frame on the screen only when a picture of it is due.
  virtual bool PictureDue() = 0;
  /// True while the graphics screen is presented to someone (a terminal shows its pictures), so
  /// that a conversion ends on a picture of a frame even when none was due while it ran.
  virtual bool ShowsPictures() { return false; }
  /// Shows the current screen when it changed and a picture is due, or at once when the mode
  /// changed; cheap otherwise, and never waits for the terminal.
  virtual void ShowSometimes() = 0;
  /// `screen` is what the graphics screen will hold when Show is next called (a conversion's
  /// last picture, known ahead): its picture may be made meanwhile, so that Show then only sends
  /// it. Never waits; a screen that turns out different is shown as any other.
  virtual void ShowLater(const Graphics& /*screen*/) {}
  /// Previews are made by `maker` from now on; an empty one ends them, and then the preview is
  /// gone from the screen. The maker is not called after that, nor once the presentation closed.
  virtual void UsePreviews(PreviewMaker /*maker*/) {}
  /// The frame the browser previews, one of those in its window: shown beside the screen where
  /// the terminal has room, without holding up the keys (a preview still wanted is made once the
  /// last is done).
  virtual void ShowPreview(int32_t /*frameNumber*/) {}
  /// Ends the presentation: the terminal back in its normal mode with the final text screen left
  /// readable in it, or the final text screen written to standard output as plain text.
  virtual void Close() = 0;
  /// As Close, after a stop by a signal: a terminal is left showing what it showed before the
  /// program (nothing of it is printed there); redirected output still gets the final text screen.
  virtual void CloseAfterStop() { Close(); }
  /// False when Close could not write the final text screen whole (it said so on standard error).
  virtual bool FinalScreenWritten() const { return true; }
};

}  // namespace torven::display
