// Stop signals (SIGINT, SIGTERM, SIGHUP): the handler only notes the signal; the program acts on it
// at its next safe point (a key wait, the next frame), so files and the terminal are left whole.
#pragma once

namespace torven {

/// Installs the handlers (without SA_RESTART, so a blocking wait returns with EINTR).
void InstallStopSignals();

/// The signal that asked the program to stop, 0 when none did.
int StopSignal();

/// Throws Fault::Stopped when a stop signal has arrived.
void ThrowIfStopped();

}  // namespace torven
