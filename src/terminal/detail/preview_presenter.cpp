#include "terminal/detail/preview_presenter.h"

#include <utility>

namespace torven::terminal {

PreviewPresenter::PreviewPresenter(ColourDepth depth, bool utf8, Writer write)
    : depth_(depth), utf8_(utf8), write_(std::move(write)) {}

void PreviewPresenter::Use(display::PreviewMaker maker) {
  if (!maker) {
    DropMade();
    if (drawn_ && !area_.Empty()) write_(BlankArea(area_, pixels_.kind == PictureKind::kKitty));
    drawn_ = false;
    shown_ = 0;
  }
  maker_ = std::move(maker);
}

void PreviewPresenter::UsePixels(const PictureSetup& pixels) {
  pixels_ = pixels;
  shown_ = 0;
  Place();
}

void PreviewPresenter::Want(int32_t frameNumber) {
  wanted_ = frameNumber;
}

void PreviewPresenter::Fit(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  Place();
}

void PreviewPresenter::Place() {
  const PreviewArea area = PreviewAreaFor(columns_, rows_, pixels_);
  if (area == area_) return;
  // A kitty picture stays where it was put until it is deleted, whatever is drawn over it.
  if (drawn_ && pixels_.kind == PictureKind::kKitty) {
    std::string gone;
    DeleteKittyImages(gone);
    write_(gone);
  }
  area_ = area;
  Invalidate();
}

void PreviewPresenter::Invalidate() {
  shown_ = 0;
  drawn_ = false;
}

bool PreviewPresenter::Pending() const {
  return making_ || (maker_ && !area_.Empty() && wanted_ != 0 && wanted_ != shown_);
}

void PreviewPresenter::Poll() {
  if (making_) {
    std::string made;
    PictureThread::Duration cost{};
    if (!thread_.Take(made, cost)) {
      if (!thread_.GivenUp()) return;  // still being made
      making_ = false;
      maker_ = nullptr;  // the thread is gone: no more previews
      return;
    }
    making_ = false;
    // A preview overtaken by a key or a resize is dropped; the latest is made next.
    if (makingFrame_ == wanted_ && makingArea_ == area_ && maker_) {
      write_(made);
      ++written_;
      shown_ = makingFrame_;
      drawn_ = true;
      kittyImage_ = OtherKittyImage(kittyImage_);
    }
  }
  if (!maker_ || area_.Empty() || wanted_ == 0 || wanted_ == shown_) return;
  makingFrame_ = wanted_;
  makingArea_ = area_;
  making_ = thread_.StartTask([maker = maker_, frame = wanted_, area = area_, depth = depth_,
                               utf8 = utf8_, pixels = pixels_,
                               image = OtherKittyImage(kittyImage_)](std::string& out) {
    out += PreviewCells(maker(frame), area, depth, utf8, pixels, image);
  });
  if (!making_ && thread_.GivenUp()) maker_ = nullptr;  // no thread to make them on
}

void PreviewPresenter::Stop() {
  DropMade();
  maker_ = nullptr;
  thread_.Stop();
}

void PreviewPresenter::DropMade() {
  if (!making_) return;
  thread_.Wait();
  std::string dropped;
  PictureThread::Duration cost{};
  thread_.Take(dropped, cost);
  making_ = false;
}

}  // namespace torven::terminal
