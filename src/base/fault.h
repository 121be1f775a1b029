// The one exception type of the programs: a fault with its kind, its message and its place. It is
// thrown where the fault is found; what the program does not survive is caught once in main (or
// a tool's run), and each program's own table turns the kind into its exit status. A frame's fault
// is survived where a frame is shown or taken out (the preview, waxview), and a worker's is handed
// to the main thread.
#pragma once

#include <stdexcept>
#include <string>

namespace torven {

enum class FaultKind {
  kRunTime,           // a run-time error of the program's own (torven: the fault screen, a key)
  kUnusableWax,       // the WAX file breaks a limit of the walk, or a frame one of its picture
  kCannotRead,        // an input file is missing, no regular file, or cannot be opened or read
  kCannotWrite,       // an output (a PAC file, a picture, standard output) cannot be written
  kStopped,           // a stop signal (SIGINT, SIGTERM, SIGHUP, …)
  kRefused,           // the machine does not meet torven's requirements
  kAnswerNotWritten,  // the answer to --help or --version cannot be written
  kUsage,             // a tool's command line is wrong
  kOutputExists,      // a tool's output is there already and is not replaced
  kUnsound,           // a PAC file contradicts itself or its format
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

  /// What the user reads: "<message> while <where>", or the message alone.
  std::string Text() const;
};

/// A program's exit status for each kind of fault, a stop's being 128 to which the signal is
/// added. Each program keeps one such table, and decides every exit status by it.
using ExitStatusTable = int (*)(FaultKind kind);

/// The exit status `fault` ends a program with by its `table`: 128 + the signal for a stop.
int ExitStatusOf(const Fault& fault, ExitStatusTable table);

/// The run-time error texts the program can show.
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfStringSpace = "Out of string space";

}  // namespace torven
