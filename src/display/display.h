// The screen/keyboard seam: what the program needs from a terminal. The terminal implementation
// presents the console or graphics model it was made with; tests hand in a fake.
#pragma once

#include <string>

namespace torven::display {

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
