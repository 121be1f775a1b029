#include "convert/detail/pac_workers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "base/stop.h"
#include "convert/frame_record.h"
#include "pac/pac_format.h"

namespace torven::convert {

namespace {

constexpr int kFilesAheadPerWorker = 2;
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// A worker that is as far ahead as it may go looks again this often: waking it each time a file
// is taken would cost the main thread, which publishes every file, more than the publishing.
constexpr auto kAheadPoll = std::chrono::microseconds(200);

// A fault in the file's frames is the file's outcome; no memory for it is not (another thread may
// have it), so std::bad_alloc leaves.
BuiltPac BuildFile(const PacJob& job, int32_t file, const std::function<void()>& recordFinished) {
  BuiltPac built;
  const auto first = static_cast<size_t>(file - 1) * kFramesPerPac;
  const size_t count = std::min<size_t>(kFramesPerPac, job.acceptedList.size() - first);
  try {
    built.bytes = BuildPacFile(job.wax, job.headers, job.acceptedList.subspan(first, count),
                               job.palette, built.framesBuilt, recordFinished);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    built.failure = std::current_exception();
  }
  return built;
}

}  // namespace

PacWorkers::PacWorkers(const PacJob& job, WorkerThreads* threads)
    : job_(job),
      threads_(threads != nullptr && threads->Start() > 0 ? threads : nullptr),
      ahead_(std::max(threads_ != nullptr ? threads_->Count() : 0, 1) * kFilesAheadPerWorker),
      built_(static_cast<size_t>(job.pacFileCount)),
      done_(static_cast<size_t>(job.pacFileCount), false),
      givenBack_(static_cast<size_t>(job.pacFileCount), false),
      recordsDone_(static_cast<size_t>(job.pacFileCount)),
      // Nobody to write ahead; with no worker there is no one to race with either.
      writingAhead_(job.writeAhead != nullptr && threads_ != nullptr) {
  if (threads_ == nullptr) return;
  working_ = threads_->Count();
  threads_->Begin([this](int) { Work(); });
}

PacWorkers::~PacWorkers() {
  StopAndJoin();
}

void PacWorkers::StopAndJoin() {
  if (threads_ == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  progress_.notify_all();
  threads_->Finish();
}

void PacWorkers::Work() {
  std::unique_lock lock(mutex_);
  // Whichever way this worker leaves, the main thread no longer counts on it.
  struct Leaving {
    PacWorkers& workers;
    ~Leaving() {
      --workers.working_;
      workers.ready_.notify_all();
    }
  } leaving{*this};
  while (true) {
    while (!stopping_ && nextToBuild_ <= job_.pacFileCount && nextToBuild_ > taken_ + ahead_)
      progress_.wait_for(lock, kAheadPoll);
    if (stopping_ || nextToBuild_ > job_.pacFileCount) return;
    const int32_t file = nextToBuild_++;
    const auto at = static_cast<size_t>(file - 1);
    lock.unlock();
    std::atomic<int32_t>& records = recordsDone_[at];
    BuiltPac built;
    try {
      // The main thread waiting for this file hears of each record, to show it as it comes.
      built = BuildFile(job_, file, [&] {
        records.fetch_add(1, std::memory_order_release);
        if (awaited_.load(std::memory_order_relaxed) == file) ready_.notify_all();
      });
    } catch (const std::bad_alloc&) {
      // Memory is short: this worker stops, and the main thread builds the file when it comes to
      // it, from the start.
      lock.lock();
      records.store(0, std::memory_order_release);
      givenBack_[at] = true;
      return;
    }
    lock.lock();
    if (!built.failure && writingAhead_) {
      ++writers_;
      lock.unlock();
      built.unnamed = files::PendingFile::Unnamed(built.bytes, ".", *job_.writeAhead);
      lock.lock();
      --writers_;
      written_.notify_all();
      // Stopped meanwhile: the file must not take room the main thread is to have.
      if (!writingAhead_) built.unnamed.reset();
    }
    // After a fault no later file is published: the workers stop taking more.
    if (built.failure) stopping_ = true;
    built_[at] = std::move(built);
    done_[at] = true;
    ready_.notify_all();
  }
}

BuiltPac PacWorkers::BuildHere(int32_t file, const std::function<void()>& whileWaiting) {
  std::atomic<int32_t>& records = recordsDone_[static_cast<size_t>(file - 1)];
  const auto build = [&] {
    return BuildFile(job_, file, [&] {
      records.fetch_add(1, std::memory_order_release);
      whileWaiting();
    });
  };
  try {
    return build();
  } catch (const std::bad_alloc&) {
    // The files built ahead may hold the memory this one needs: they go, and this thread builds
    // every file from here on. With nothing to let go, there is no memory for the run.
    if (!DropFilesAhead(file)) throw;
  }
  records.store(0, std::memory_order_release);
  return build();
}

bool PacWorkers::DropFilesAhead(int32_t file) {
  if (threads_ == nullptr) return false;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  writingAhead_ = false;
  progress_.notify_all();
  ready_.wait(lock, [this] { return working_ == 0; });
  bool dropped = false;
  for (auto at = static_cast<size_t>(file); at < built_.size(); ++at) {
    if (!done_[at]) continue;
    dropped = true;
    built_[at] = BuiltPac{};
    done_[at] = false;
    givenBack_[at] = true;
    recordsDone_[at].store(0, std::memory_order_release);
  }
  return dropped;
}

BuiltPac PacWorkers::Take(int32_t file, const std::function<void()>& whileWaiting) {
  const auto at = static_cast<size_t>(file - 1);
  if (threads_ == nullptr) {
    taken_ = file;
    return BuildHere(file, whileWaiting);
  }
  std::unique_lock lock(mutex_);
  awaited_.store(file, std::memory_order_relaxed);
  while (!done_[at]) {
    // No worker will build it: one gave it back, or none is left to take it.
    if (givenBack_[at] || (working_ == 0 && nextToBuild_ == file)) {
      if (nextToBuild_ == file) ++nextToBuild_;
      givenBack_[at] = false;
      awaited_.store(0, std::memory_order_relaxed);
      taken_ = file;
      lock.unlock();
      progress_.notify_one();
      return BuildHere(file, whileWaiting);
    }
    ready_.wait_for(lock, kWaitSlice);
    if (done_[at]) break;
    lock.unlock();
    ThrowIfStopped();
    whileWaiting();
    lock.lock();
  }
  awaited_.store(0, std::memory_order_relaxed);
  taken_ = file;
  // The workers waiting to build further ahead see it when they look again.
  return std::move(built_[at]);
}

int32_t PacWorkers::FramesBuilt(int32_t file) const {
  return recordsDone_[static_cast<size_t>(file - 1)].load(std::memory_order_acquire);
}

bool PacWorkers::WritingAhead() {
  std::lock_guard lock(mutex_);
  return writingAhead_;
}

void PacWorkers::StopWritingAhead() {
  std::unique_lock lock(mutex_);
  writingAhead_ = false;
  while (writers_ > 0) {
    if (written_.wait_for(lock, kWaitSlice) == std::cv_status::timeout) {
      lock.unlock();
      ThrowIfStopped();
      lock.lock();
    }
  }
  for (size_t at = static_cast<size_t>(taken_); at < built_.size(); ++at)
    built_[at].unnamed.reset();
}

}  // namespace torven::convert
