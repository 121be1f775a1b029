// The run's worker threads, started once and handed jobs in turn: the read of the WAX file and the
// conversion's PAC workers both run on them, so that their threads start in one place, with every
// signal held back, and stop signals reach the main thread only.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace torven {

class WorkerThreads {
 public:
  /// Up to `wanted` threads (none for `wanted` below 1), started when first needed, so that what
  /// must be had before them (the memory of the WAX file) is had first.
  explicit WorkerThreads(int wanted) : wanted_(wanted) {}
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  /// Waits for the job running, then ends the threads.
  ~WorkerThreads();

  /// Starts the threads the first time, as many as the system makes (none where it makes none),
  /// each with a small stack; under a limited address space only as many as fit beside the room
  /// kept for the calling thread's own work and for each thread's files. Returns how many there
  /// are.
  int Start();

  /// The threads started.
  int Count() const { return static_cast<int>(threads_.size()); }

  /// Offers `job` to every thread started, each given its own number from 0, and returns at once;
  /// each thread runs it once when it comes to it, unless Finish came first. A job reports its own
  /// outcome; one that throws all the same ends that thread's part in it, and nothing leaves the
  /// thread. Waits first for the job before to be finished.
  void Begin(std::function<void(int worker)> job);
  /// Withdraws the job begun last from the threads that have not come to it yet (a thread slow to
  /// wake then holds up nothing) and waits until those running it have returned.
  void Finish();

 private:
  struct Seat {
    WorkerThreads* threads;
    int worker;
  };
  static void* Run(void* seat);
  void Serve(int worker);

  const int wanted_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable begun_;
  std::condition_variable returned_;
  std::function<void(int)> job_;
  uint64_t jobNumber_ = 0;  // counts the jobs begun
  bool offered_ = false;    // the job begun last may still be taken up
  int running_ = 0;         // threads in a job now
  bool ending_ = false;
  std::vector<Seat> seats_;
  std::vector<pthread_t> threads_;
};

}  // namespace torven
