// Stop signals (SIGINT, SIGTERM, SIGHUP and every other signal whose default is to end the process,
// short of the faults a program raises itself): the handler only notes the signal; the program acts
// on it at its next safe point (a key wait, the next frame), so files and the terminal are left
// whole. SIGPIPE and SIGXFSZ are ignored, so a write to a reader that is gone or past a file size
// limit fails with an error the program reports.
#pragma once

#include <signal.h>

namespace torven {

/// Installs the handlers (without SA_RESTART, so a blocking wait returns with EINTR).
void InstallStopSignals();

/// The signal that asked the program to stop, 0 when none did; any thread may ask.
int StopSignal();

/// Throws Fault::Stopped when a stop signal has arrived.
void ThrowIfStopped();

/// While it lives, the calling thread holds back every signal but those a fault of a thread raises
/// itself (held back, they would end the process); they arrive once it ends. Threads take the mask
/// of the thread that starts them, so threads started meanwhile leave the stop signals to the
/// thread that acts on them; and a file written meanwhile is written whole, whatever signal comes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace torven
