// The PAC files of a conversion built on the run's worker threads, a few files ahead of the main
// thread, which takes them in file order and alone publishes them, draws and handles stop signals.
// The workers may also write each file as an unnamed file, which leaves nothing on any way out.
// Where there are no workers, or a worker cannot get the memory for a file, the main thread builds
// that file itself when it takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/worker_threads.h"
#include "files/files.h"
#include "wax/frame_headers.h"

namespace torven::convert {

/// What the conversion's PAC files are made of: file f (from 1) holds the frames of
/// `acceptedList` from position (f - 1) * 32 on, up to 32 of them.
struct PacJob {
  std::span<const uint8_t> wax;
  const wax::FMEHEADER& headers;
  std::span<const int32_t> acceptedList;
  std::span<const uint8_t> palette;
  int32_t pacFileCount = 0;
  /// Where the workers write each finished file as an unnamed file in the working directory;
  /// null: the main thread writes them all.
  files::FileSystem* writeAhead = nullptr;
};

/// One PAC file as a worker left it: its bytes, the records finished, and the fault that stopped
/// it (then `bytes` is not a whole file).
struct BuiltPac {
  std::vector<uint8_t> bytes;
  int32_t framesBuilt = 0;
  std::exception_ptr failure;
  /// The bytes as an unnamed file, when the worker wrote them.
  std::unique_ptr<files::PendingFile> unnamed;
};

class PacWorkers {
 public:
  /// Sets every thread of `threads` (null: none) building files; at most 2 files per thread are
  /// built ahead of the file taken last.
  PacWorkers(const PacJob& job, WorkerThreads* threads);
  PacWorkers(const PacWorkers&) = delete;
  PacWorkers& operator=(const PacWorkers&) = delete;
  /// Lets each worker finish the file it is building, then waits for them.
  ~PacWorkers();

  /// File `file` (1, 2, … in turn): waits for the workers, calling `whileWaiting` every few
  /// milliseconds and whenever one of the file's records is finished, or builds it here (calling
  /// `whileWaiting` after each record) when no worker will. Throws Fault::Stopped when a stop
  /// signal comes while it waits, whatever `whileWaiting` throws, and std::bad_alloc when this
  /// thread too cannot get the memory for the file.
  BuiltPac Take(int32_t file, const std::function<void()>& whileWaiting);

  /// The records of file `file` finished so far (0 before it is begun). Cheap, never waits.
  int32_t FramesBuilt(int32_t file) const;

  /// True until StopWritingAhead: the workers write files as unnamed files.
  bool WritingAhead();
  /// Stops the workers writing files for the rest of the run, waits for those they are writing
  /// and removes every unnamed file not taken yet, so that the disk holds what it would hold had
  /// the main thread written each file in turn. Throws Fault::Stopped as Take does.
  void StopWritingAhead();

 private:
  void Work();
  void StopAndJoin();
  BuiltPac BuildHere(int32_t file, const std::function<void()>& whileWaiting);
  /// Stops the workers and lets go of every file built after `file`, to be built here when taken;
  /// false when there was none.
  bool DropFilesAhead(int32_t file);

  const PacJob job_;
  WorkerThreads* const threads_;
  const int32_t ahead_;
  std::mutex mutex_;
  std::condition_variable ready_;     // a file is built
  std::condition_variable progress_;  // the workers are to stop, or a file is taken here
  std::vector<BuiltPac> built_;       // by file - 1; moved out when taken
  std::vector<bool> done_;
  std::vector<bool> givenBack_;  // by file - 1: its worker could not get the memory for it
  std::vector<std::atomic<int32_t>> recordsDone_;  // records finished, by file - 1
  std::atomic<int32_t> awaited_{0};                // the file Take waits for; 0: none
  int32_t nextToBuild_ = 1;
  int32_t taken_ = 0;
  bool stopping_ = false;
  bool writingAhead_ = false;
  int writers_ = 0;                  // workers writing an unnamed file now
  std::condition_variable written_;  // a worker finished writing one
  int working_ = 0;                  // workers still taking files
};

}  // namespace torven::convert
