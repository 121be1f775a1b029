/*
 * Builds faults; both factories call the constructor, then set their one extra field.
 */
#include "base/fault.h"

#include <utility>

namespace torven {

// The base is initialised first, so it copies `text` before `message` takes it.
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

Fault Fault::WithHint(FaultKind kind, std::string message, std::string hint) {
  Fault fault(kind, std::move(message));
  fault.hint = std::move(hint);
  return fault;
}

// what() lacks the place; Stopped and WithHint leave `where` empty.
std::string Fault::Text() const {
  return where.empty() ? message : message + " while " + where;
}

}  // namespace torven
