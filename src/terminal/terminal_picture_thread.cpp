/*
 * Hands one picture at a time to a worker thread and lets the caller collect the encoded bytes
 * later. Start copies the job under the mutex and wakes Work, which encodes without the lock and
 * publishes through finished_. Take clears started_, and until then another Start is refused, so
 * the cell encoder has one user at a time; caller-side methods that need it wait first.
 */
#include "terminal/terminal_picture_thread.h"

#include <utility>

#include "base/stop.h"
#include "terminal/terminal_pixels.h"

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

PictureThread::Duration Encode(PictureEncoder& cells, const display::Graphics& graphics,
                               const PictureForm& form, std::string& out) {
  const Clock::time_point start = Clock::now();
  if (form.scale == 0) {
    cells.Encode(graphics, form.depth, form.utf8, out);
  } else {
    // Pixel pictures are drawn from the cursor on, so it goes to the top left first.
    out += "\x1b[H";
    if (form.kitty) {
      EncodeKitty(graphics, form.scale, out);
    } else {
      EncodeSixel(graphics, form.scale, out);
    }
  }
  return Clock::now() - start;
}

}  // namespace

PictureThread::~PictureThread() {
  Stop();
}

void PictureThread::Fit(int columns, int rows) {
  Drop();
  cells_.Fit(columns, rows);
}

void PictureThread::Invalidate() {
  Drop();
  cells_.Invalidate();
}

bool PictureThread::Start(const display::Graphics& graphics, const PictureForm& form) {
  if (started_) return false;
  if (!thread_.joinable()) {
    // The stop signals stay with the presentation's thread.
    const SignalsBlockedForNewThreads quiet;
    thread_ = std::thread([this] { Work(); });
  }
  {
    std::lock_guard lock(mutex_);
    job_ = graphics;
    form_ = form;
    jobWaiting_ = true;
    finished_.store(false, std::memory_order_relaxed);
  }
  started_ = true;
  wake_.notify_one();
  return true;
}

bool PictureThread::Take(std::string& out, Duration& cost) {
  // The acquire pairs with the release store in Work; the lock below then waits until the worker
  // has let go of the mutex.
  if (!started_ || !finished_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  out += made_;
  made_.clear();
  cost = cost_;
  started_ = false;
  return true;
}

void PictureThread::Wait() {
  if (!started_) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_.load(std::memory_order_relaxed); });
}

PictureThread::Duration PictureThread::MakeNow(const display::Graphics& graphics,
                                               const PictureForm& form, std::string& out) {
  // The older picture must be finished and appended first: it frees the encoder and keeps the
  // output in order. Its cost is discarded.
  Wait();
  Duration cost{};
  Take(out, cost);
  return Encode(cells_, graphics, form, out);
}

void PictureThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PictureThread::Drop() {
  Wait();
  std::string dropped;
  Duration cost{};
  Take(dropped, cost);
}

void PictureThread::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return jobWaiting_ || quit_; });
    // A waiting job wins over quit_, so a picture started just before Stop is still made and the
    // loop ends on the next pass.
    if (!jobWaiting_) return;
    jobWaiting_ = false;
    lock.unlock();
    // Alone here: the caller touches neither the job nor the encoder until it is finished.
    std::string made;
    const Duration cost = Encode(cells_, job_, form_, made);
    lock.lock();
    made_ = std::move(made);
    cost_ = cost;
    finished_.store(true, std::memory_order_release);
    done_.notify_all();
  }
}

}  // namespace torven::terminal
