/*
 * Chooses at start-up between a full-screen curses presentation and a plain one that prints the
 * text screen when closed, then joins it to a key source behind one Display. OpenTerminal makes
 * that choice from whether standard input and output are terminals. TerminalDisplay passes drawing
 * calls to the presenter and, in WaitKey, alternates between reading keys, the presenter's own
 * work and sleeping in poll. Once closed it draws nothing more and returns empty keys.
 */
#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/stop.h"
#include "terminal/detail/terminal_curses.h"
#include "terminal/detail/terminal_keys.h"
#include "terminal/detail/terminal_parts.h"

namespace torven::terminal {
namespace {

// Output that is no terminal sees nothing while the program runs, then its final text screen.
class PlainPresenter final : public Presenter {
 public:
  explicit PlainPresenter(const display::Console& console) : console_(console) {}
  void Show() override {}
  bool PictureDue() override { return false; }
  void ShowSometimes() override {}
  void Close(bool /*finalScreen*/) override {
    if (closed_) return;
    closed_ = true;
    written_ = WriteAll(STDOUT_FILENO, ConsoleText(console_));
    if (!written_) {
      const std::string line =
          std::string("torven: the final screen cannot be written: ") + std::strerror(errno) + "\n";
      WriteAll(STDERR_FILENO, line);
    }
  }
  bool FinalScreenWritten() const override { return written_; }

 private:
  const display::Console& console_;
  bool closed_ = false;
  // True until a write fails, so a display not yet closed reports no failure.
  bool written_ = true;
};

// Owns the presenter and the key source, and guards the calls to them with closed_, since both are
// shut down by End while this object may live on.
class TerminalDisplay final : public display::Display {
 public:
  TerminalDisplay(std::unique_ptr<Presenter> presenter, std::unique_ptr<KeySource> keys, bool typed,
                  bool noteKeys)
      : presenter_(std::move(presenter)),
        keys_(std::move(keys)),
        typed_(typed),
        noteKeys_(noteKeys) {}
  // Also on the way out of an exception, so the terminal is never left in curses' modes.
  ~TerminalDisplay() override { Close(); }

  std::string ReadKey() override { return closed_ ? std::string() : keys_->ReadKey(); }

  std::string WaitKey() override {
    if (closed_) return {};
    presenter_->Show();
    if (noteKeys_) {
      // Nothing shows on the terminal that the keys come from: say once what they do.
      noteKeys_ = false;
      WriteAll(STDERR_FILENO,
               "torven: keys are read from the terminal (F1 converts, ESC quits); the screen "
               "goes to standard output at the end\n");
    }
    for (;;) {
      ThrowIfStopped();
      std::string key = keys_->ReadKey();
      if (!key.empty()) return key;
      // Asked only after ReadKey came back empty, so keys that arrived before the end of input are
      // still delivered. The empty string tells the caller that no more keys will come.
      if (keys_->Ended()) return {};
      // No key is waiting: the presentation's own work (a preview) is done now, never between
      // keys already typed.
      presenter_->Tick();
      pollfd input{keys_->Fd(), POLLIN, 0};
      const int keysMs = keys_->PollTimeoutMs(), tickMs = presenter_->TickMs();
      // A negative time means no limit, so it must not reach std::min, where it would win. With 50
      // and -1 the wait is 50 ms, with 50 and 20 it is 20 ms, and with -1 twice it lasts until
      // input or a signal.
      const int ready = poll(&input, 1,
                             keysMs < 0   ? tickMs
                             : tickMs < 0 ? keysMs
                                          : std::min(keysMs, tickMs));
      if (ready < 0 && errno != EINTR) return {};
      if (ready < 0) {
        ThrowIfStopped();
        presenter_->Show();  // a resize, perhaps
        continue;
      }
      // On a timeout ready is 0 and nothing is reported; the loop simply asks for a key again and
      // gives Tick its next turn.
      if (ready > 0) keys_->Polled(input.revents);
    }
  }

  bool KeysAreTyped() const override { return typed_; }
  void Show() override {
    if (!closed_) presenter_->Show();
  }
  bool PictureDue() override { return !closed_ && presenter_->PictureDue(); }
  bool ShowsPictures() override { return !closed_ && presenter_->ShowsPictures(); }
  void ShowSometimes() override {
    if (!closed_) presenter_->ShowSometimes();
  }
  void ShowLater(const display::Graphics& screen) override {
    if (!closed_) presenter_->ShowLater(screen);
  }

  void UsePreviews(display::PreviewMaker maker) override {
    if (!closed_) presenter_->UsePreviews(std::move(maker));
  }
  void ShowPreview(int32_t frameNumber) override {
    if (!closed_) presenter_->ShowPreview(frameNumber);
  }

  void Close() override { End(true); }
  void CloseAfterStop() override { End(false); }
  // Not guarded by closed_, because the answer matters after Close has done the writing.
  bool FinalScreenWritten() const override { return presenter_->FinalScreenWritten(); }

 private:
  // The first call decides whether the final screen is wanted: after CloseAfterStop, the Close in
  // the destructor does nothing. The keys close before the presenter, which they may still use.
  void End(bool finalScreen) {
    if (closed_) return;
    closed_ = true;
    keys_->Close();
    presenter_->Close(finalScreen);
  }

  // Declared in this order so the keys, which may use the presenter, go first.
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<KeySource> keys_;
  bool typed_;
  bool noteKeys_;
  bool closed_ = false;
};

}  // namespace

// Writes all of `bytes` or returns false with errno saying why, which PlainPresenter puts in its
// message. A short write is continued: if 4 of 10 bytes are taken, the next turn offers the other
// 6.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // A full non-blocking descriptor is given up to 100 ms to make room. The result of poll is
      // ignored, as the next write shows whether it helped.
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 100);
    } else {
      // A write of 0 bytes sets no errno, so one is supplied to keep callers from reporting a
      // stale error.
      if (written == 0) errno = ENOSPC;
      return false;
    }
  }
  return true;
}

std::unique_ptr<display::Display> OpenTerminal(const display::Console& console,
                                               const display::Graphics& graphics) {
  bool keysFromTerminal = isatty(STDIN_FILENO) == 1;
  std::optional<CursesParts> curses;
  if (isatty(STDOUT_FILENO) == 1) {
    curses = OpenCurses(console, graphics, keysFromTerminal);
    if (!curses) {
      const char* term = std::getenv("TERM");
      std::string what = term != nullptr && *term != '\0'
                             ? std::string("TERM=") + term + " cannot show the screens"
                             : std::string("TERM is unset: no screens are shown");
      WriteAll(STDERR_FILENO, "torven: " + what +
                                  "; the last one is printed at the end.\n"
                                  "Keys still work: Up and Down scroll, F1 converts, ESC quits.\n");
    }
  }
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<KeySource> keys;
  if (curses) {
    presenter = std::move(curses->presenter);
    // Curses has put the terminal into single keys without echo.
    keys = OpenByteKeys(STDIN_FILENO, false, curses->keySequences, curses->earlyKeys);
  } else {
    presenter = std::make_unique<PlainPresenter>(console);
    keys = OpenByteKeys(STDIN_FILENO, keysFromTerminal);
  }
  // Needed only when output is not a terminal: if it is one and curses failed, the message above
  // has already named the keys.
  const bool noteKeys = keysFromTerminal && !curses && isatty(STDOUT_FILENO) != 1;
  return std::make_unique<TerminalDisplay>(std::move(presenter), std::move(keys), keysFromTerminal,
                                           noteKeys);
}

}  // namespace torven::terminal
