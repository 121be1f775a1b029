// waxgen: writes the demo WAX file and palette, or generated WAX files, for trying TORVEN out.
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "waxgen/wax_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: waxgen demo DIR                           writes DIR/DEMO.WAX and DIR/RAREDEV.PAL\n"
    "       waxgen generate FRAMES MAXSIZE SEED OUT.WAX  writes a WAX file of FRAMES varied "
    "frames\n"
    "                                                 of 1 to MAXSIZE (at most 128) pixels a side\n"
    "       waxgen palette OUT.PAL                    writes the demo palette\n"
    "       waxgen help | --help | -h                 shows this text\n"
    "       waxgen --version                          shows the version\n";

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "waxgen: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(("waxgen: " + path).c_str());
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = std::fclose(file) == 0 && written;
  if (!written) std::fprintf(stderr, "waxgen: %s could not be written\n", path.c_str());
  return written;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int Run(const std::vector<std::string_view>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string_view command = args[0];
  if ((command == "help" || command == "--help" || command == "-h") && args.size() == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version" && args.size() == 1) {
    std::puts("waxgen " TORVEN_VERSION);
    return 0;
  }
  if (command == "demo" && args.size() == 2) {
    const std::string dir(args[1]);
    using namespace torven::waxgen;
    bool ok = WriteFile(dir + "/DEMO.WAX", BuildWax(DemoWax())) &&
              WriteFile(dir + "/RAREDEV.PAL", DemoPalette());
    return ok ? 0 : 1;
  }
  if (command == "palette" && args.size() == 2) {
    return WriteFile(std::string(args[1]), torven::waxgen::DemoPalette()) ? 0 : 1;
  }
  if (command == "generate" && args.size() == 5) {
    int frames = 0;
    int maxSize = 0;
    uint32_t seed = 0;
    if (!ParseNumber(args[1], frames)) return UsageError("FRAMES must be a whole number");
    if (!ParseNumber(args[2], maxSize)) return UsageError("MAXSIZE must be a whole number");
    if (!ParseNumber(args[3], seed))
      return UsageError("SEED must be a number from 0 to 4294967295");
    try {
      using namespace torven::waxgen;
      return WriteFile(std::string(args[4]), BuildWax(GeneratedWax(frames, maxSize, seed))) ? 0 : 1;
    } catch (const std::invalid_argument& error) {
      return UsageError(error.what());
    }
  }
  if (command == "demo" || command == "palette" || command == "generate" || command == "help") {
    return UsageError("wrong number of arguments for " + std::string(command));
  }
  return UsageError("unknown command " + std::string(command));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return Run(args);
}
