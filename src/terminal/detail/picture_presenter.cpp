#include "terminal/detail/picture_presenter.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "terminal/detail/terminal_picture.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {
namespace {

bool SameScreen(const display::Graphics& a, const display::Graphics& b) {
  const display::DrawnText &textA = a.LastText(), &textB = b.LastText();
  return a.InGraphicsMode() == b.InGraphicsMode() && std::ranges::equal(a.Pixels(), b.Pixels()) &&
         a.Palette() == b.Palette() && textA.text == textB.text && textA.x == textB.x &&
         textA.y == textB.y && textA.foreground == textB.foreground &&
         textA.background == textB.background;
}

bool SameForm(const PictureForm& a, const PictureForm& b) {
  return a.scale == b.scale && a.kitty == b.kitty && a.depth == b.depth && a.utf8 == b.utf8 &&
         a.cellHeight == b.cellHeight;
}

}  // namespace

PicturePresenter::PicturePresenter(const display::Graphics& graphics, ColourDepth depth, bool utf8,
                                   bool lastCell, OutputDrain& drain)
    : graphics_(graphics), depth_(depth), utf8_(utf8), lastCell_(lastCell), drain_(drain) {}

PicturePresenter::~PicturePresenter() {
  Stop();
}

void PicturePresenter::Use(const PictureSetup& setup) {
  setup_ = setup;
  FitPixels();
}

void PicturePresenter::Fit(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  pictures_.Fit(columns, rows);  // a picture made for the old size is dropped
  ahead_.Fit(columns, rows);
  aheadStarted_ = false;
  FitPixels();
  if (shown_) {
    std::string black;
    // Cells from now on: the last kitty picture goes with the old size.
    if (scale_ == 0 && setup_.kind == PictureKind::kKitty) DeleteKittyImages(black);
    Send(black + BlackScreen());
    blackDue_ = false;
    if (pictures_.Again(Form())) pacer_.Shown(Clock::now());
  }
}

// The whole scale of the pixel pictures that fits above the last row (a picture that reaches it
// would scroll the screen); 0 for cells.
void PicturePresenter::FitPixels() {
  scale_ = 0;
  if (setup_.kind == PictureKind::kCells) return;
  const PictureSetup measured = Measured();
  scale_ = WholeScale(static_cast<int>(measured.cellWidth * columns_),
                      static_cast<int>(measured.cellHeight * (rows_ - 1)));
  cellHeight_ = static_cast<int>(std::lround(measured.cellHeight));
}

// The size in pixels that the terminal gives its pseudo-terminal counts first.
PictureSetup PicturePresenter::Measured() const {
  PictureSetup measured = setup_;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_col > 0 &&
      size.ws_ypixel > 0 && size.ws_row > 0) {
    measured.cellWidth = double(size.ws_xpixel) / size.ws_col;
    measured.cellHeight = double(size.ws_ypixel) / size.ws_row;
  }
  return measured;
}

bool PicturePresenter::Due() {
  if (!shown_) return true;
  if (pictures_.GivenUp() || pictures_.Busy()) return false;
  Take();
  const Clock::time_point now = Clock::now();
  return drain_.OfferSometimes(now) && pacer_.Due(now);
}

void PicturePresenter::Show(bool wait) {
  if (!shown_) {
    // The text screen's last update is ahead in the drain; from here on the pictures own the
    // screen.
    shown_ = true;
    pacer_.Restart();
    pictures_.Invalidate();
    shownVersion_ = graphics_.Version() - 1;
    blackDue_ = true;
  }
  PictureForm form = Form();
  if (wait) {
    if (blackDue_) Send(BlackScreen());
    blackDue_ = false;
    std::string made;
    if (!TakeAhead(made)) pacer_.Cost(pictures_.MakeNow(graphics_, form, made));
    Send(made);
  } else {
    // Made on the picture thread: drawing goes on meanwhile, and Due hands it over.
    Take();
    if (!drain_.Offer()) return;  // the terminal is behind: skip this picture
    if (blackDue_) {
      // Made with the first picture, on its thread: libchafa takes a while to start.
      form.blackColumns = columns_;
      form.blackRows = rows_;
      form.blackLastCell = lastCell_;
    }
    if (!pictures_.Start(graphics_, form)) {
      // The last one is still being made, or pictures were given up: then black at once.
      if (blackDue_ && pictures_.GivenUp()) {
        blackDue_ = false;
        Send(BlackScreen());
      }
      return;
    }
    blackDue_ = false;
  }
  pacer_.Shown(Clock::now());
  shownVersion_ = graphics_.Version();
}

void PicturePresenter::ShowLater(const display::Graphics& screen) {
  if (!shown_ || aheadStarted_) return;
  aheadScreen_ = screen;
  aheadForm_ = Form();
  aheadStarted_ = ahead_.Start(aheadScreen_, aheadForm_);
}

// The picture made ahead, when it is of the screen as it is now: after the picture being made for
// the screen before, which goes out first. Made by an encoder of its own, it sends every row, so
// the other forgets what the terminal shows.
bool PicturePresenter::TakeAhead(std::string& made) {
  if (!aheadStarted_) return false;
  aheadStarted_ = false;
  std::string dropped;
  PictureThread::Duration cost{};
  if (!SameScreen(aheadScreen_, graphics_) || !SameForm(aheadForm_, Form())) {
    if (ahead_.Wait()) ahead_.Take(dropped, cost);
    return false;
  }
  Take();
  if (!pictures_.Wait()) return false;
  Take();
  if (!ahead_.Wait() || !ahead_.Take(made, cost)) return false;
  pacer_.Cost(cost);
  pictures_.Invalidate();
  return true;
}

void PicturePresenter::Leave() {
  if (aheadStarted_) {
    // Not wanted after all: its thread is free for the next.
    aheadStarted_ = false;
    std::string dropped;
    PictureThread::Duration cost{};
    if (ahead_.Wait()) ahead_.Take(dropped, cost);
  }
  if (!shown_) return;
  pictures_.Wait();
  Take();
  std::string tail;
  if (setup_.kind == PictureKind::kKitty) DeleteKittyImages(tail);
  tail += "\x1b[0m";
  drain_.Add(tail);
  drain_.Finish(Clock::now() + OutputDrain::kLongestWait);
  shown_ = false;
}

// Hands a finished picture to the drain.
void PicturePresenter::Take() {
  std::string made;
  PictureThread::Duration cost{};
  if (!pictures_.Take(made, cost)) return;
  pacer_.Cost(cost + Send(made));
}

// A picture goes out whole before drawing goes on, so that no half of one stays on the screen;
// the time the terminal takes counts as the picture's cost. Returns that time.
PicturePresenter::Clock::duration PicturePresenter::Send(const std::string& bytes) {
  if (bytes.empty()) return {};
  const Clock::time_point start = Clock::now();
  drain_.Add(bytes, start);
  if (!drain_.Finish(start + OutputDrain::kLongestWait)) pictures_.GiveUp();
  return Clock::now() - start;
}

PictureForm PicturePresenter::Form() const {
  return PictureForm{scale_, setup_.kind == PictureKind::kKitty, depth_, utf8_, cellHeight_};
}

// The whole terminal in the graphics screen's colour 0, so that it never shows the terminal's
// own background, not for a moment and not around the picture.
std::string PicturePresenter::BlackScreen() {
  try {
    return BlackTerminal(graphics_, depth_, columns_, rows_, lastCell_);
  } catch (const std::bad_alloc&) {
    pictures_.GiveUp();  // the pictures are the first to go when memory is short
    return {};
  }
}

}  // namespace torven::terminal
