// The command line of pacview, waxview and waxgen, on the conventions all four programs share
// (base/command_line.h): GNU-style options ("--png OUT", "--png=OUT", "-h", "--" before operands),
// --help and --version alone on the line, and a wrong line reported as Fault kUsage, which says
// why with the synopsis.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"

namespace torven::tools {

struct KnownOption {
  std::string_view name;  // "--png"
  char shortName = 0;     // 'h' for "-h"; 0 for none
  bool takesValue = false;
};

/// The entries of --help (-h) and --version, which every tool's table holds.
inline constexpr KnownOption kHelpEntry{kHelpOption, kHelpShortOption[1], false};
inline constexpr KnownOption kVersionEntry{kVersionOption, 0, false};

/// What a tool says of itself: its name, its synopsis (the "usage:" lines), its --help text, its
/// options (--help and --version among them) and the operand that also asks for the help text, if
/// any ("help" for waxgen).
struct ToolInterface {
  std::string_view program;
  std::string_view usage;
  std::string_view help;  // what --help shows between the synopsis and the exit statuses
  std::span<const KnownOption> options;
  std::string_view helpCommand = {};
};

/// The options given, each at most once, and the operands, in order.
struct GivenCommandLine {
  struct Option {
    std::string_view name;  // as in its KnownOption entry
    std::string value;
  };
  std::vector<Option> options;
  std::vector<std::string> operands;

  bool Has(std::string_view name) const;
  /// The value of option `name`, or nullptr when it was not given.
  const std::string* Value(std::string_view name) const;
};

/// Parses `args` against `options`. Throws Fault kUsage saying why the line is wrong ("unknown
/// option '--x'", "option '--png' needs an argument", "option '--png' needs an argument, not an
/// empty one", "option '--opaque' takes no argument", "option '--png' given twice", "--help takes
/// no other argument", "an argument is empty").
GivenCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                  std::span<const KnownOption> options);

/// The whole number `text` spells (decimal digits, a sign allowed) when it lies from `lowest` to
/// `highest`; nothing otherwise.
std::optional<int> WholeNumberIn(const std::string& text, int lowest, int highest);

/// What pacview and waxview draw besides their table: a contact sheet (--png OUT, --scale K) or
/// one picture a frame (--frames DIR); colour 0 is transparent unless --opaque.
enum class PictureMode { kNone, kSheet, kFrames };
struct PictureOptions {
  PictureMode mode = PictureMode::kNone;
  std::string output;  // the sheet's file or the frames' directory
  int scale = 2;
  bool opaque = false;
};

/// The picture options of `line`, scales from 1 to `maxScale`. Throws Fault kUsage saying why
/// they are wrong ("--png and --frames cannot be given together", "--scale needs --png", …).
PictureOptions TakePictureOptions(const GivenCommandLine& line, int maxScale);

/// Says "<program>: <problem>", the synopsis and where help is, on standard error.
void SayUsageError(const ToolInterface& tool, const std::string& problem);

/// Writes the --help text: the synopsis, the tool's own text, the exit statuses. Throws Fault
/// kCannotWrite when standard output cannot take it.
void AnswerHelp(const ToolInterface& tool);

/// The command line when the tool is to run; nothing when it asked for the help text or the
/// version, which are written then. Throws Fault kUsage for a wrong line, kCannotWrite for an
/// answer that standard output does not take.
std::optional<GivenCommandLine> ReadCommandLine(const ToolInterface& tool,
                                                const std::vector<std::string>& args);

}  // namespace torven::tools
