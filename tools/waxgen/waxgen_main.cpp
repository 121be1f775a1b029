// waxgen: writes the demo WAX file and palette, or generated WAX files, for trying TORVEN out.
// Never replaces a file.
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "common/options.h"
#include "common/run_tool.h"
#include "common/tool_files.h"
#include "waxgen/wax_builder.h"

namespace torven::waxgen {
namespace {

constexpr char kProgram[] = "waxgen";
constexpr char kUsage[] =
    "usage: waxgen demo DIR\n"
    "       waxgen generate FRAMES MAXSIZE SEED OUT.WAX\n"
    "       waxgen palette OUT.PAL\n"
    "       waxgen help | --help | -h | --version\n";
// Written after kUsage and a blank line.
constexpr char kHelp[] =
    "Makes WAX files and a palette for trying torven out, for its tests and its\n"
    "benchmarks.\n"
    "\n"
    "  demo DIR          write DIR/DEMO.WAX and DIR/RAREDEV.PAL; DIR is made when\n"
    "                    missing\n"
    "  generate FRAMES MAXSIZE SEED OUT.WAX\n"
    "                    write a WAX file of FRAMES varied frames of 1 to MAXSIZE\n"
    "                    (at most 128) pixels a side, the same file for the same\n"
    "                    SEED (0 to 4294967295)\n"
    "  palette OUT.PAL   write the demo palette\n"
    "  -h, --help, help  show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "An existing file is never replaced: remove it first to make it again.\n";

constexpr tools::KnownOption kOptions[] = {tools::kHelpEntry, tools::kVersionEntry};
// The last entry is the bare word that the usage text offers beside --help.
constexpr tools::ToolInterface kInterface{kProgram, kUsage, kHelp, kOptions, "help"};

// Being noreturn, it lets RunCommand end on a call to it without returning a value.
[[noreturn]] void WrongLine(const std::string& problem) {
  throw Fault(FaultKind::kUsage, problem);
}

// One file to write, with its bytes complete before WriteOutputs starts, so a failure while
// building them leaves no file behind.
struct Output {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Writes every output or none that exists: they are all checked before the first is written.
int WriteOutputs(const std::vector<Output>& outputs) {
  for (const Output& output : outputs) tools::RefuseExisting(output.path);
  // PublishNewFile refuses an existing name once more, so a file that turned up since the check is
  // not replaced either; outputs written before it stay.
  for (const Output& output : outputs) tools::PublishNewFile(output.path, output.bytes);
  return 0;
}

// Takes the text only if all of it is one number that fits the type: "12x", an empty word and a
// leading "+" or blank fail, and so does 4294967296 for a uint32_t. A minus sign is accepted for
// the signed types only, so range checks on FRAMES and MAXSIZE are not made here.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The command and its words.
std::vector<std::string> TakeWords(const tools::GivenCommandLine& line) {
  // RunCommand reads words[0] without a check and depends on this.
  if (line.operands.empty()) WrongLine("no command given");
  return line.operands;
}

// Each command is matched together with its word count, the command itself included. A known
// command with the wrong count therefore falls through to the messages at the end.
int RunCommand(const std::vector<std::string>& words) {
  const std::string& command = words[0];
  if (command == "demo" && words.size() == 2) {
    const std::string& dir = words[1];
    tools::MakeOutputDirectory(dir);
    // The two files go in one call, so an existing RAREDEV.PAL also keeps DEMO.WAX from being
    // written.
    return WriteOutputs(
        {{dir + "/DEMO.WAX", BuildWax(DemoWax())}, {dir + "/RAREDEV.PAL", DemoPalette()}});
  }
  if (command == "palette" && words.size() == 2) return WriteOutputs({{words[1], DemoPalette()}});
  if (command == "generate" && words.size() == 5) {
    int frames = 0;
    int maxSize = 0;
    uint32_t seed = 0;
    if (!ParseNumber(words[1], frames)) WrongLine("FRAMES must be a whole number");
    if (!ParseNumber(words[2], maxSize)) WrongLine("MAXSIZE must be a whole number");
    if (!ParseNumber(words[3], seed)) WrongLine("SEED must be a number from 0 to 4294967295");
    std::vector<uint8_t> wax;
    // An invalid_argument from making the file is told as a usage fault, since it stems from the
    // numbers given. Other exceptions pass through to RunTool.
    try {
      wax = BuildWax(GeneratedWax(frames, maxSize, seed));
    } catch (const std::invalid_argument& error) {
      WrongLine(error.what());
    }
    return WriteOutputs({{words[4], std::move(wax)}});
  }
  // Tested before the last line, so that a known word with too many or too few arguments is not
  // called unknown.
  if (command == "demo" || command == "palette" || command == "generate" || command == "help")
    WrongLine("wrong number of arguments for " + command);
  WrongLine("unknown command " + command);
}

}  // namespace
}  // namespace torven::waxgen

int main(int argc, char** argv) {
  using namespace torven::waxgen;
  // The options type here is the plain list of words, which TakeWords hands to RunCommand.
  return torven::tools::RunTool(kInterface, {argv + 1, argv + argc}, TakeWords, RunCommand);
}
