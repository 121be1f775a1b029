// Which signals stop the program, checked against what each signal does to a program that takes
// no care of it: the list is learnt from the system, so a signal that the program misses shows.
#include "base/stop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace torven {
namespace {

// What a signal sent to a child did to it.
enum class Fate { kEnded, kHeldStill, kSurvived, kNoted, kUncatchable };

const char* Name(Fate fate) {
  switch (fate) {
    case Fate::kEnded:
      return "ends it";
    case Fate::kHeldStill:
      return "stops it still";
    case Fate::kSurvived:
      return "is passed over";
    case Fate::kNoted:
      return "is noted as a stop";
    case Fate::kUncatchable:
      return "cannot be caught";
  }
  return "?";
}

constexpr int kSurvivedStatus = 40;
constexpr int kNotedStatus = 41;
constexpr int kUncatchableStatus = 42;

// Sends `signal` to a child of its own that has every signal at its default and none held back,
// after InstallStopSignals when `withStops`.
Fate FateOf(int signal, bool withStops) {
  const pid_t child = fork();
  if (child == 0) {
    for (int other = 1; other <= SIGRTMAX; ++other) ::signal(other, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A signal the system or the C library keeps for itself cannot be given a handler.
    struct sigaction probe = {};
    probe.sa_handler = SIG_DFL;
    if (sigaction(signal, &probe, nullptr) != 0) _exit(kUncatchableStatus);
    if (withStops) InstallStopSignals();
    kill(getpid(), signal);
    _exit(StopSignal() == signal ? kNotedStatus : kSurvivedStatus);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return Fate::kHeldStill;
  }
  if (WIFSIGNALED(status)) return WTERMSIG(status) == signal ? Fate::kEnded : Fate::kSurvived;
  switch (WEXITSTATUS(status)) {
    case kNotedStatus:
      return Fate::kNoted;
    case kUncatchableStatus:
      return Fate::kUncatchable;
    default:
      return Fate::kSurvived;
  }
}

TEST(StopSignals, EverySignalThatEndsAProgramIsAStop) {
  int stops = 0;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    const Fate byDefault = FateOf(signal, false);
    if (byDefault == Fate::kUncatchable) continue;
    Fate expected = byDefault;
    if (byDefault == Fate::kEnded) {
      switch (signal) {
        // The faults a program raises itself still end it: a handler that returns repeats them.
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT:
          break;
        // Passed over, so that the write that met a gone reader or a size limit fails instead.
        case SIGPIPE:
        case SIGXFSZ:
          expected = Fate::kSurvived;
          break;
        default:
          expected = Fate::kNoted;
          ++stops;
      }
    }
    const char* abbreviation = sigabbrev_np(signal);
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                                     : "signal " + std::to_string(signal);
    EXPECT_STREQ(Name(FateOf(signal, true)), Name(expected))
        << name << ", which " << Name(byDefault) << " by default";
  }
  // SIGINT, SIGTERM, SIGHUP and the rest, and the real-time signals.
  EXPECT_GT(stops, 20);
}

}  // namespace
}  // namespace torven
