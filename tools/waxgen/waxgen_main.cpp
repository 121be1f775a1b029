// waxgen: writes the demo WAX file and palette, or generated WAX files, for trying TORVEN out.
// Never replaces a file. Exit status: 0 written, 1 an output cannot be written, 2 a usage error
// or an output that exists.
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "common/options.h"
#include "common/tool_files.h"
#include "waxgen/wax_builder.h"

namespace torven::waxgen {
namespace {

constexpr int kWritten = 0;
constexpr int kCannotWrite = 1;
constexpr int kNotDone = 2;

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
    "An existing file is never replaced: remove it first to make it again.\n"
    "\n"
    "Exit status:\n"
    "  0  the files were written\n"
    "  1  a file or this text cannot be written\n"
    "  2  a usage error, or an output file exists\n"
    "\n"
    "More in waxgen(1).\n";
constexpr tools::KnownOption kOptions[] = {tools::kHelpEntry, tools::kVersionEntry};
constexpr tools::ToolInterface kInterface{kProgram, kUsage, kHelp, "waxgen " TORVEN_VERSION,
                                          kOptions};

void Say(const std::string& line) {
  tools::Say(kProgram, line);
}

struct Output {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Writes every output or none that exists: they are all checked before the first is written.
int WriteOutputs(const std::vector<Output>& outputs) {
  for (const Output& output : outputs) {
    if (tools::OutputExists(output.path)) {
      Say(tools::ExistsText(output.path));
      return kNotDone;
    }
  }
  for (const Output& output : outputs) {
    try {
      if (!tools::PublishNewFile(output.path, output.bytes)) {
        Say(tools::ExistsText(output.path));
        return kNotDone;
      }
    } catch (const Fault& fault) {
      if (fault.kind != FaultKind::kCannotWrite) throw;
      Say(fault.Text());
      return kCannotWrite;
    }
  }
  return kWritten;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int Run(const std::vector<std::string>& args) {
  tools::ReadOutcome read = tools::ReadCommandLine(kInterface, args);
  if (!read.line) return read.status;
  const std::vector<std::string>& words = read.line->operands;
  const auto usageError = [](const std::string& problem) {
    return tools::UsageError(kInterface, problem);
  };
  if (words.empty()) return usageError("no command given");
  const std::string& command = words[0];
  if (command == "help" && words.size() == 1) return tools::AnswerHelp(kInterface);
  return tools::RunGuarded(kProgram, [&] {
    if (command == "demo" && words.size() == 2) {
      const std::string& dir = words[1];
      if (!tools::MakeOutputDirectory(kProgram, dir)) return kCannotWrite;
      return WriteOutputs(
          {{dir + "/DEMO.WAX", BuildWax(DemoWax())}, {dir + "/RAREDEV.PAL", DemoPalette()}});
    }
    if (command == "palette" && words.size() == 2) return WriteOutputs({{words[1], DemoPalette()}});
    if (command == "generate" && words.size() == 5) {
      int frames = 0;
      int maxSize = 0;
      uint32_t seed = 0;
      if (!ParseNumber(words[1], frames)) return usageError("FRAMES must be a whole number");
      if (!ParseNumber(words[2], maxSize)) return usageError("MAXSIZE must be a whole number");
      if (!ParseNumber(words[3], seed))
        return usageError("SEED must be a number from 0 to 4294967295");
      std::vector<uint8_t> wax;
      try {
        wax = BuildWax(GeneratedWax(frames, maxSize, seed));
      } catch (const std::invalid_argument& error) {
        return usageError(error.what());
      }
      return WriteOutputs({{words[4], std::move(wax)}});
    }
    if (command == "demo" || command == "palette" || command == "generate" || command == "help")
      return usageError("wrong number of arguments for " + command);
    return usageError("unknown command " + command);
  });
}

}  // namespace
}  // namespace torven::waxgen

int main(int argc, char** argv) {
  return torven::waxgen::Run({argv + 1, argv + argc});
}
