// The one exception type of the program: a fault it does not survive, with its message and place.
// Thrown by every stage, caught once in main, which shows it and ends the run.
#pragma once

#include <stdexcept>
#include <string>

namespace torven {

enum class FaultKind {
  kRunTime,      // a run-time error: the fault screen, a key, exit status 2
  kUnusableWax,  // the WAX file breaks a limit of the walk: a clear line, exit status 2
  kCannotRead,   // a file that exists cannot be opened or read: a clear line, exit status 1
  kCannotWrite,  // a PAC file cannot be named, created or written: a clear line, exit status 2
  kStopped,      // a stop signal (SIGINT, SIGTERM, SIGHUP, …): exit status 128 + the signal
};

class Fault : public std::runtime_error {
 public:
  /// `message` is what the user reads ("Illegal function call", "SMALL.WAX cannot be opened: ...");
  /// `where` says in a user's words where it happened ("decoding frame 12").
  Fault(FaultKind kind, std::string message, std::string where = {});

  /// A stop by signal number `signal`.
  static Fault Stopped(int signal);

  FaultKind kind;
  std::string message;
  std::string where;
  int signal = 0;

  /// The process exit status for this fault.
  int ExitStatus() const;
  /// What the user reads: "<message> while <where>", or the message alone.
  std::string Text() const;
};

/// The run-time error texts the program can show.
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfStringSpace = "Out of string space";

}  // namespace torven
