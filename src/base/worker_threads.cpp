#include "base/worker_threads.h"

#include <exception>
#include <new>

#include "base/stop.h"

namespace torven {

namespace {

// Ample for the jobs (the read, the PAC records: their buffers are on the heap), and an eighth of
// the usual stack's address space.
constexpr size_t kStackBytes = size_t{1} << 20;

// The starting thread's stack, grown by this much before the workers' stacks can take the address
// space it would grow into: the rest of the run's own work (a conversion, the cell decoder's
// buffers among it) reaches less deep, and a stack that cannot grow is a crash where memory
// running out is a fault.
constexpr size_t kCallersStackBytes = size_t{128} << 10;
constexpr size_t kSmallestPage = 4096;

// Touches every page of that much stack below the caller's frame, from the top down, so that the
// stack holds them from now on.
[[gnu::noinline]] void GrowCallersStack() {
  unsigned char room[kCallersStackBytes];
  volatile unsigned char* const touched = room;
  for (size_t end = kCallersStackBytes; end > 0; end -= kSmallestPage) touched[end - 1] = 0;
  touched[0] = 0;
}

}  // namespace

int WorkerThreads::Start() {
  if (started_ || wanted_ < 1) return Count();
  started_ = true;
  try {
    seats_.reserve(static_cast<size_t>(wanted_));
    threads_.reserve(static_cast<size_t>(wanted_));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  GrowCallersStack();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  {
    const SignalsHeld held;
    for (int worker = 0; worker < wanted_; ++worker) {
      seats_.push_back(Seat{this, worker});
      pthread_t thread{};
      // The system makes no more (a process limit, no room for a stack): the jobs come out the
      // same on fewer threads, and with none the main thread does them.
      if (pthread_create(&thread, &attributes, Run, &seats_.back()) != 0) break;
      threads_.push_back(thread);
    }
  }
  pthread_attr_destroy(&attributes);
  return Count();
}

void* WorkerThreads::Run(void* seat) {
  const Seat& mine = *static_cast<const Seat*>(seat);
  mine.threads->Serve(mine.worker);
  return nullptr;
}

WorkerThreads::~WorkerThreads() {
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return running_ == 0; });
    ending_ = true;
  }
  begun_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

void WorkerThreads::Begin(std::function<void(int)> job) {
  if (threads_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return running_ == 0; });
    job_ = std::move(job);
    ++jobNumber_;
    offered_ = true;
  }
  begun_.notify_all();
}

void WorkerThreads::Finish() {
  std::unique_lock lock(mutex_);
  offered_ = false;
  returned_.wait(lock, [this] { return running_ == 0; });
}

void WorkerThreads::Serve(int worker) {
  uint64_t done = 0;
  std::unique_lock lock(mutex_);
  while (true) {
    begun_.wait(lock, [&] { return ending_ || jobNumber_ != done; });
    if (ending_) return;
    done = jobNumber_;
    if (!offered_) continue;
    ++running_;
    lock.unlock();
    try {
      job_(worker);
    } catch (...) {
      // Only this thread's part of the job is lost; the job's owner sees what was not done.
    }
    lock.lock();
    if (--running_ == 0) returned_.notify_all();
  }
}

}  // namespace torven
