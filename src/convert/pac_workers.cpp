#include "convert/pac_workers.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "base/stop.h"
#include "convert/frame_record.h"
#include "pac/pac_format.h"

namespace torven::convert {

namespace {

constexpr int kMaxWorkers = 8;
constexpr int kFilesAheadPerWorker = 2;
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

BuiltPac BuildFile(const PacJob& job, int32_t file, const std::function<void()>& recordFinished) {
  BuiltPac built;
  const auto first = static_cast<size_t>(file - 1) * kFramesPerPac;
  const size_t count = std::min<size_t>(kFramesPerPac, job.acceptedList.size() - first);
  try {
    built.bytes = BuildPacFile(job.wax, job.headers, job.acceptedList.subspan(first, count),
                               job.palette, built.framesBuilt, recordFinished);
  } catch (...) {
    built.failure = std::current_exception();
  }
  return built;
}

}  // namespace

PacWorkers::PacWorkers(const PacJob& job, int processorCount)
    : job_(job),
      ahead_(std::clamp(processorCount, 1, kMaxWorkers) * kFilesAheadPerWorker),
      built_(static_cast<size_t>(job.pacFileCount)),
      done_(static_cast<size_t>(job.pacFileCount), false),
      recordsDone_(static_cast<size_t>(job.pacFileCount)),
      writingAhead_(job.writeAhead != nullptr) {
  const int wanted = std::clamp(processorCount, 1, std::min(kMaxWorkers, job.pacFileCount));
  threads_.reserve(static_cast<size_t>(wanted));
  const SignalsHeld quiet;
  for (int i = 0; i < wanted; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
      // The system makes no more threads (a process limit, no room for a stack): the files come
      // out the same with fewer, and with none the main thread builds them.
      break;
    }
  }
  // Nobody to write ahead; with no thread started there is no one to race with either.
  if (threads_.empty()) writingAhead_ = false;
}

PacWorkers::~PacWorkers() {
  StopAndJoin();
}

void PacWorkers::StopAndJoin() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  progress_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void PacWorkers::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    progress_.wait(lock, [this] {
      return stopping_ || nextToBuild_ > job_.pacFileCount || nextToBuild_ <= taken_ + ahead_;
    });
    if (stopping_ || nextToBuild_ > job_.pacFileCount) return;
    const int32_t file = nextToBuild_++;
    lock.unlock();
    std::atomic<int32_t>& records = recordsDone_[static_cast<size_t>(file - 1)];
    // The main thread waiting for this file hears of each record, to show it as it comes.
    BuiltPac built = BuildFile(job_, file, [&] {
      records.fetch_add(1, std::memory_order_release);
      if (awaited_.load(std::memory_order_relaxed) == file) ready_.notify_all();
    });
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
    built_[static_cast<size_t>(file - 1)] = std::move(built);
    done_[static_cast<size_t>(file - 1)] = true;
    ready_.notify_all();
  }
}

BuiltPac PacWorkers::Take(int32_t file, const std::function<void()>& whileWaiting) {
  const auto at = static_cast<size_t>(file - 1);
  if (threads_.empty()) {
    taken_ = file;
    std::atomic<int32_t>& records = recordsDone_[at];
    return BuildFile(job_, file, [&] { records.fetch_add(1, std::memory_order_release); });
  }
  std::unique_lock lock(mutex_);
  awaited_.store(file, std::memory_order_relaxed);
  while (!done_[at]) {
    ready_.wait_for(lock, kWaitSlice);
    if (done_[at]) break;
    lock.unlock();
    ThrowIfStopped();
    whileWaiting();
    lock.lock();
  }
  awaited_.store(0, std::memory_order_relaxed);
  taken_ = file;
  BuiltPac built = std::move(built_[at]);
  lock.unlock();
  // One more file may be built ahead.
  progress_.notify_one();
  return built;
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
