/*
 * Turns a tool's arguments into checked options and operands. ReadCommandLine parses them and
 * answers a request for help or the version itself, returning nothing in that case, so a tool goes
 * on only with a line it has to work on. TakePictureOptions then interprets the parsed options.
 * Mistakes in the line leave through Wrong as a usage Fault, whose message SayUsageError can
 * print.
 */
#include "common/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/fault.h"

namespace torven::tools {
namespace {

// The result points into `options`. The test for shortName 0 keeps an entry without a short form
// from matching a dash followed by a null character.
const KnownOption* FindOption(std::span<const KnownOption> options, std::string_view name) {
  const auto found = std::find_if(options.begin(), options.end(), [&](const KnownOption& known) {
    return known.name == name || (name.size() == 2 && name[0] == '-' && known.shortName != 0 &&
                                  name[1] == known.shortName);
  });
  return found == options.end() ? nullptr : &*found;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

[[noreturn]] void Wrong(const std::string& problem) {
  throw Fault(FaultKind::kUsage, problem);
}

}  // namespace

bool GivenCommandLine::Has(std::string_view name) const {
  return Value(name) != nullptr;
}

const std::string* GivenCommandLine::Value(std::string_view name) const {
  for (const Option& option : options)
    if (option.name == name) return &option.value;
  return nullptr;
}

GivenCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                  std::span<const KnownOption> options) {
  GivenCommandLine line;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as an operand, and after "--" so does anything that starts with a dash.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      // Every operand names a file or a directory, or is one of waxgen's words: none is empty.
      if (arg.empty()) Wrong("an argument is empty");
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const bool isLong = arg[1] == '-';
    // Only long options split at the first '=': "--png=a=b" gives the name "--png" and the value
    // "a=b", while "-h=x" is looked up whole and is unknown.
    const size_t equals = isLong ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const KnownOption* known = FindOption(options, name);
    if (known == nullptr) Wrong("unknown option " + Quoted(name));
    // Storing the table's name rather than the typed one makes "-h" and "--help" the same option
    // for Has, so giving both counts as twice. The name is a view, so the table's strings must
    // outlive the result.
    GivenCommandLine::Option given{known->name, {}};
    if (!known->takesValue && equals != std::string::npos)
      Wrong("option " + Quoted(known->name) + " takes no argument");
    if (known->takesValue) {
      if (equals != std::string::npos) {
        given.value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken even if it starts with a dash: in "--png --scale" the value
        // is "--scale".
        given.value = args[++i];
      } else {
        Wrong("option " + Quoted(known->name) + " needs an argument");
      }
      // Every value names a file or a directory, or is a number: an empty one is no value.
      if (given.value.empty())
        Wrong("option " + Quoted(known->name) + " needs an argument, not an empty one");
    }
    if (line.Has(known->name)) Wrong("option " + Quoted(known->name) + " given twice");
    line.options.push_back(std::move(given));
  }
  // Counting the raw arguments rejects "--help --" too.
  for (std::string_view alone : {kHelpOption, kVersionOption}) {
    if (line.Has(alone) && args.size() != 1) Wrong(std::string(alone) + " takes no other argument");
  }
  return line;
}

PictureOptions TakePictureOptions(const GivenCommandLine& line, int maxScale) {
  PictureOptions options;
  if (line.Has("--png") && line.Has("--frames"))
    Wrong("--png and --frames cannot be given together");
  if (const std::string* png = line.Value("--png")) {
    options.mode = PictureMode::kSheet;
    options.output = *png;
  }
  if (const std::string* frames = line.Value("--frames")) {
    options.mode = PictureMode::kFrames;
    options.output = *frames;
  }
  if (const std::string* scale = line.Value("--scale")) {
    const std::optional<int> value = WholeNumberIn(*scale, 1, maxScale);
    // Tested before the number, so "--scale 0" without "--png" reports the missing option.
    if (options.mode != PictureMode::kSheet) Wrong("--scale needs --png");
    if (!value) Wrong("--scale takes a whole number from 1 to " + std::to_string(maxScale));
    options.scale = *value;
  }
  options.opaque = line.Has("--opaque");
  return options;
}

std::optional<int> WholeNumberIn(const std::string& text, int lowest, int highest) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves `end` on the x and fails.
  // Empty text needs its own test because `end` then already stands on the terminator. The range
  // check must come before the narrowing to int.
  if (text.empty() || *end != '\0' || value < lowest || value > highest) return std::nullopt;
  return static_cast<int>(value);
}

void SayUsageError(const ToolInterface& tool, const std::string& problem) {
  const int width = static_cast<int>(tool.program.size());
  std::fprintf(stderr, "%.*s: %s\n%.*s%.*s --help tells more.\n", width, tool.program.data(),
               problem.c_str(), static_cast<int>(tool.usage.size()), tool.usage.data(), width,
               tool.program.data());
}

void AnswerHelp(const ToolInterface& tool) {
  WriteAnswer(std::string(tool.usage) + "\n" + std::string(tool.help) + "\n" +
              HelpEnding(tool.program));
}

std::optional<GivenCommandLine> ReadCommandLine(const ToolInterface& tool,
                                                const std::vector<std::string>& args) {
  GivenCommandLine line = ParseCommandLine(args, tool.options);
  // The help word counts only as the sole operand with no options; otherwise it stays an ordinary
  // operand.
  const bool helpCommand = !tool.helpCommand.empty() && line.options.empty() &&
                           line.operands.size() == 1 && line.operands[0] == tool.helpCommand;
  if (line.Has(kHelpOption) || helpCommand) {
    AnswerHelp(tool);
    return std::nullopt;
  }
  if (line.Has(kVersionOption)) {
    WriteAnswer(VersionText(tool.program));
    return std::nullopt;
  }
  return line;
}

}  // namespace torven::tools
