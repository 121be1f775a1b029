#include "base/worker_threads.h"

#include <sys/resource.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "base/stop.h"

namespace torven {

namespace {

// Ample for the jobs (the read, the PAC records: their buffers are on the heap), and an eighth of
// the usual stack's address space.
constexpr size_t kStackBytes = size_t{1} << 20;

// Where the address space is limited, the threads are made only in what the rest of the run
// leaves: the starting thread keeps this much for its own work (the frame headers of a WAX file of
// the most frames, a PAC file built there, the screens, a stack that grows deeper than was kept),
// and each worker this much besides its stack for the files it holds (two built ahead and one
// under way, of 321 491 bytes at most). As many as fit are made, so that the starting thread has
// its room whatever the address space, and a larger one only adds workers.
constexpr size_t kCallersBytes = size_t{4} << 20;
constexpr size_t kWorkersBytes = size_t{1} << 20;

bool AddressSpaceLimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Address space held while the threads are made, so that their stacks leave it to what it is kept
// for, and given back once they are. Never touched, it costs nothing but the address space.
struct Kept {
  std::vector<void*> rooms;
  ~Kept() {
    for (void* room : rooms) std::free(room);
  }
  // False when the room cannot be had.
  bool Keep(size_t bytes) {
    void* const room = std::malloc(bytes);
    if (room != nullptr) rooms.push_back(room);
    return room != nullptr;
  }
};

}  // namespace

int WorkerThreads::Start() {
  if (started_ || wanted_ < 1) return Count();
  started_ = true;
  const bool limited = AddressSpaceLimited();
  Kept kept;
  try {
    seats_.reserve(static_cast<size_t>(wanted_));
    threads_.reserve(static_cast<size_t>(wanted_));
    kept.rooms.reserve(static_cast<size_t>(wanted_) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (limited && !kept.Keep(kCallersBytes)) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  {
    const SignalsHeld held;
    for (int worker = 0; worker < wanted_; ++worker) {
      if (limited && !kept.Keep(kWorkersBytes)) break;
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
