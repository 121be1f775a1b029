// The one exception type of the programs: a fault with its kind, its message and its place. It is
// thrown where the fault is found; what the program does not survive is caught once in main (or
// a tool's run), and the one table of base/exit_status.h turns the kind into the exit status. A
// frame's fault is survived where a frame is shown or taken out (the preview, waxview), and a
// worker's is handed to the main thread.
#pragma once

#include <stdexcept>
#include <string>

namespace torven {

enum class FaultKind {
  kRunTime,       // a run-time error of the program's own (torven: the fault screen, a key)
  kUnusableWax,   // the WAX file breaks a limit of the walk, or a frame one of its picture
  kCannotRead,    // an input file is missing, no regular file, or cannot be opened or read
  kCannotWrite,   // an output (a PAC file, a picture, standard output) cannot be written
  kStopped,       // a stop signal (SIGINT, SIGTERM, SIGHUP, …)
  kRefused,       // the machine does not meet torven's requirements
  kUsage,         // a tool's command line is wrong
  kOutputExists,  // a tool's output is there already and is not replaced
  kUnsound,       // a PAC file contradicts itself or its format
};

class Fault : public std::runtime_error {
 public:
  /// `message` is what the user reads ("Illegal function call", "SMALL.WAX cannot be opened: ...");
  /// `where` says in a user's words where it happened ("decoding frame 12").
  Fault(FaultKind kind, std::string message, std::string where = {});
  /// The same, with `hint`: what the user can do about it.
  static Fault WithHint(FaultKind kind, std::string message, std::string hint);

  /// A stop by signal number `signal`.
  static Fault Stopped(int signal);

  FaultKind kind;
  std::string message;
  std::string where;
  // What the user can do about it, said on standard error below the message; no screen shows it.
  std::string hint;
  int signal = 0;

  /// What the user reads: "<message> while <where>", or the message alone.
  std::string Text() const;
};

/// The run-time error texts the program can show.
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfStringSpace = "Out of string space";

}  // namespace torven
