// The two halves a terminal Display is made of: what shows the screens and where keys come from.
// Internal to the terminal presentation (terminal.cpp, terminal_curses.cpp, terminal_keys.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/display.h"
#include "display/graphics.h"

namespace torven::terminal {

class Presenter {
 public:
  virtual ~Presenter() = default;
  /// Shows the current screen now, waiting for the terminal to take it.
  virtual void Show() = 0;
  /// True when a picture of the graphics screen is due now (see Display::PictureDue).
  virtual bool PictureDue() = 0;
  /// True while pictures of the graphics screen go to the terminal.
  virtual bool ShowsPictures() { return false; }
  /// Shows the screen when it changed and a picture is due, or the mode changed.
  virtual void ShowSometimes() = 0;
  /// See Display::ShowLater.
  virtual void ShowLater(const display::Graphics& /*screen*/) {}
  /// See Display::UsePreviews and Display::ShowPreview.
  virtual void UsePreviews(display::PreviewMaker /*maker*/) {}
  virtual void ShowPreview(int32_t /*frameNumber*/) {}
  /// How long (ms) a wait for keys may last before Tick must be called; -1 without limit.
  virtual int TickMs() const { return -1; }
  /// Does the presentation's own work (a preview) while no key is waiting; never waits.
  virtual void Tick() {}
  /// Leaves the terminal in its normal mode with the final text screen in it, or (without
  /// `finalScreen`, after a stop by a signal) as it was before; idempotent. Redirected output
  /// gets the final text screen either way.
  virtual void Close(bool finalScreen) = 0;
  /// False when Close could not write the final text screen whole.
  virtual bool FinalScreenWritten() const { return true; }
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  /// The next key, or an empty text at once when none is waiting.
  virtual std::string ReadKey() = 0;
  /// The descriptor to poll for more keys.
  virtual int Fd() const = 0;
  /// How long a poll may wait (ms) before ReadKey must be asked again; -1 without limit.
  virtual int PollTimeoutMs() const = 0;
  /// Tells the source what a poll of Fd() reported.
  virtual void Polled(short events) = 0;
  /// True once the input has ended and every key has been read.
  virtual bool Ended() const = 0;
  /// Restores whatever the source changed in the terminal; idempotent.
  virtual void Close() = 0;
};

/// Writes all of `bytes` to `fd`, waiting as needed; gives up when the descriptor fails and then
/// returns false, with errno saying why.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace torven::terminal
