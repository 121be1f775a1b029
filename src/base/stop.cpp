#include "base/stop.h"

#include <csignal>

#include "base/fault.h"

namespace torven {
namespace {

// The one piece of process-wide state: a signal handler can reach nothing else.
volatile std::sig_atomic_t pendingSignal = 0;

void NoteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A write past a file size limit then fails with EFBIG instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() {
  return pendingSignal;
}

void ThrowIfStopped() {
  if (pendingSignal != 0) throw Fault::Stopped(pendingSignal);
}

}  // namespace torven
