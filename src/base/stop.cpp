#include "base/stop.h"

#include <atomic>
#include <csignal>

#include "base/fault.h"

namespace torven {
namespace {

// The one piece of process-wide state: a signal handler can reach nothing else. Lock-free, so the
// handler may set it and any thread read it.
std::atomic<int> pendingSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void NoteSignal(int signal) {
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signal);
}

// Every signal that would end the process at once. SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS and SIGABRT are left alone: they report a fault in the program, and returning from a
// handler for them would only repeat it.
constexpr int kStopSignals[] = {
    SIGINT,    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() {
  return pendingSignal.load(std::memory_order_relaxed);
}

void ThrowIfStopped() {
  if (const int signal = StopSignal(); signal != 0) throw Fault::Stopped(signal);
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  for (int own : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&all, own);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace torven
