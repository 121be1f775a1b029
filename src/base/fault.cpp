/*
 * Builds the exception that carries a fault's kind, message and place, and derives the exit status
 * and the full text from them.
 */
#include "base/fault.h"

#include <utility>

namespace torven {

// The base copies text before message takes it by move, so what() keeps the words too.
Fault::Fault(FaultKind faultKind, std::string text, std::string place)
    : std::runtime_error(text),
      kind(faultKind),
      message(std::move(text)),
      where(std::move(place)) {}

Fault Fault::Stopped(int signal) {
  Fault fault(FaultKind::kStopped, "Stopped by signal " + std::to_string(signal));
  fault.signal = signal;
  return fault;
}

int Fault::ExitStatus() const {
  switch (kind) {
    case FaultKind::kCannotRead:
      return 1;
    case FaultKind::kStopped:
      // Follows the shell's convention: signal 2 gives 130.
      return 128 + signal;
    case FaultKind::kRunTime:
    case FaultKind::kUnusableWax:
    case FaultKind::kCannotWrite:
      break;
  }
  return 2;
}

std::string Fault::Text() const {
  return where.empty() ? message : message + " while " + where;
}

}  // namespace torven
