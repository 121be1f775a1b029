#include "terminal/detail/terminal_picture_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "base/stop.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for a picture looks for a stop signal.
constexpr auto kStopCheck = std::chrono::milliseconds(10);

}  // namespace

struct PictureThread::Shared {
  explicit Shared(Maker maker) : make(std::move(maker)) {}
  const Maker make;
  PictureEncoder cells;  // the thread's while a picture is being made
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  // Under mutex: the job and its result.
  display::Graphics job;
  PictureForm form;
  Task task;  // in place of the job when set
  bool jobWaiting = false;
  bool quit = false;
  std::string made;
  Duration cost{};
  bool failed = false;                // the picture could not be made
  std::atomic<bool> finished{false};  // set under mutex, peeked at without it
};

PictureThread::PictureThread(Maker maker, int kittyImage)
    : shared_(std::make_shared<Shared>(std::move(maker))),
      takenImage_(OtherKittyImage(kittyImage)) {}

PictureThread::~PictureThread() {
  Stop();
}

void PictureThread::MakePicture(PictureEncoder& cells, const display::Graphics& graphics,
                                const PictureForm& form, std::string& out) {
  if (form.blackColumns > 0)
    out +=
        BlackTerminal(graphics, form.depth, form.blackColumns, form.blackRows, form.blackLastCell);
  if (form.scale == 0) {
    cells.Encode(graphics, form.depth, form.utf8, out);
    return;
  }
  out += "\x1b[H";
  if (form.kitty) {
    EncodeKitty(graphics, form.scale, form.kittyImage, out);
  } else {
    EncodeSixel(graphics, form.scale, form.cellHeight, out);
  }
}

void PictureThread::Fit(int columns, int rows) {
  Drop();
  if (!givenUp_) shared_->cells.Fit(columns, rows);
}

void PictureThread::Invalidate() {
  Drop();
  if (!givenUp_) shared_->cells.Invalidate();
}

bool PictureThread::Busy() const {
  return started_ && !givenUp_ && !shared_->finished.load(std::memory_order_acquire);
}

PictureThread::Duration PictureThread::Make(const display::Graphics& graphics,
                                            const PictureForm& form, std::string& out) {
  const Clock::time_point start = Clock::now();
  try {
    shared_->make(shared_->cells, graphics, form, out);
  } catch (const std::bad_alloc&) {
    // Pictures are the first to go when memory is short: the run goes on without them.
    GiveUp();
    return {};
  }
  const Duration cost = Clock::now() - start;
  dearest_ = std::max(dearest_, cost);
  return cost;
}

bool PictureThread::Again(const PictureForm& form) {
  return hasLast_ && Start(last_, form);
}

bool PictureThread::Start(const display::Graphics& graphics, const PictureForm& asked) {
  if (started_ || givenUp_) return false;
  if (&graphics != &last_) last_ = graphics;
  hasLast_ = true;
  // A picture dropped untaken never showed: the image on the screen is the last one taken.
  PictureForm form = asked;
  form.kittyImage = startedImage_ = OtherKittyImage(takenImage_);
  StartThread();
  if (threadless_) {
    std::string made;
    const Duration cost = Make(graphics, form, made);
    if (givenUp_) return false;
    std::lock_guard lock(shared_->mutex);
    shared_->made = std::move(made);
    shared_->cost = cost;
    shared_->finished.store(true, std::memory_order_release);
  } else {
    std::lock_guard lock(shared_->mutex);
    shared_->job = graphics;
    shared_->form = form;
    shared_->jobWaiting = true;
    shared_->finished.store(false, std::memory_order_relaxed);
  }
  started_ = true;
  shared_->wake.notify_one();
  return true;
}

bool PictureThread::StartTask(Task task) {
  if (started_ || givenUp_) return false;
  startedImage_ = 0;
  StartThread();
  if (threadless_) {
    std::string made;
    const Clock::time_point start = Clock::now();
    try {
      task(made);
    } catch (const std::bad_alloc&) {
      GiveUp();
      return false;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->made = std::move(made);
    shared_->cost = Clock::now() - start;
    shared_->finished.store(true, std::memory_order_release);
  } else {
    std::lock_guard lock(shared_->mutex);
    shared_->task = std::move(task);
    shared_->jobWaiting = true;
    shared_->finished.store(false, std::memory_order_relaxed);
  }
  started_ = true;
  shared_->wake.notify_one();
  return true;
}

void PictureThread::StartThread() {
  if (thread_.joinable() || threadless_) return;
  try {
    // The stop signals stay with the presentation's thread.
    const SignalsHeld held;
    thread_ = std::thread(Work, shared_);
  } catch (const std::system_error&) {
    threadless_ = true;  // threads are scarce: pictures are made here, as drawing waits
  }
}

bool PictureThread::Take(std::string& out, Duration& cost) {
  if (!started_ || givenUp_ || !shared_->finished.load(std::memory_order_acquire)) return false;
  std::unique_lock lock(shared_->mutex);
  if (shared_->failed) {
    lock.unlock();
    GiveUp();
    return false;
  }
  out += shared_->made;
  shared_->made.clear();
  cost = shared_->cost;
  dearest_ = std::max(dearest_, cost);
  started_ = false;
  if (startedImage_ != 0) takenImage_ = startedImage_;
  return true;
}

bool PictureThread::Wait() {
  if (givenUp_) return false;
  if (!started_) return true;
  const Clock::time_point deadline = Clock::now() + std::max(kLongestWait, 4 * dearest_);
  std::unique_lock lock(shared_->mutex);
  while (!shared_->finished.load(std::memory_order_relaxed)) {
    if (StopSignal() != 0 || Clock::now() >= deadline) {
      lock.unlock();
      GiveUp();
      return false;
    }
    shared_->done.wait_for(lock, kStopCheck);
  }
  if (shared_->failed) {
    lock.unlock();
    GiveUp();
    return false;
  }
  return true;
}

PictureThread::Duration PictureThread::MakeNow(const display::Graphics& graphics,
                                               const PictureForm& asked, std::string& out) {
  if (!Wait()) return {};
  Duration cost{};
  Take(out, cost);
  last_ = graphics;
  hasLast_ = true;
  PictureForm form = asked;
  form.kittyImage = takenImage_ = OtherKittyImage(takenImage_);
  return Make(graphics, form, out);
}

void PictureThread::Stop() {
  if (!Wait()) return;  // the thread was left to itself
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->wake.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PictureThread::Drop() {
  if (!Wait()) return;
  std::string dropped;
  Duration cost{};
  startedImage_ = 0;  // never shown
  Take(dropped, cost);
}

// The thread may be in a picture that never ends (a library waiting for threads that never
// came): it is told to quit and left to itself, holding what it shares.
void PictureThread::GiveUp() {
  givenUp_ = true;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->wake.notify_one();
  if (thread_.joinable()) thread_.detach();
}

void PictureThread::Work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->jobWaiting || shared->quit; });
    if (shared->quit) return;
    shared->jobWaiting = false;
    Task task = std::move(shared->task);
    shared->task = nullptr;
    lock.unlock();
    // Alone here: the caller touches neither the job nor the encoder until it is finished.
    std::string made;
    bool failed = false;
    const Clock::time_point start = Clock::now();
    try {
      if (task) {
        task(made);
      } else {
        shared->make(shared->cells, shared->job, shared->form, made);
      }
    } catch (const std::exception&) {
      // No memory for it: nothing escapes the thread, and the caller gives the pictures up.
      failed = true;
      made.clear();
    }
    const PictureThread::Duration cost = Clock::now() - start;
    lock.lock();
    shared->made = std::move(made);
    shared->failed = failed;
    shared->cost = cost;
    shared->finished.store(true, std::memory_order_release);
    shared->done.notify_all();
  }
}

}  // namespace torven::terminal
