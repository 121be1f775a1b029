/*
 * Joins the program's arguments into one command tail, then reads that tail either as a request
 * for help or the version, or as the WAX file's name. ReadCommandRequest and TakeWaxFileName both
 * work on the tail, and the first calls the second to learn whether a file of that name takes
 * precedence over an option. The rest supplies the usage text and hints.
 */
#include "driver/command_line.h"

#include "base/command_line.h"
#include "files/files.h"

namespace torven::driver {

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    // The blank depends on what the tail holds, not on the argument's position: "" then "A" gives
    // "A", but "A" then "" gives "A ".
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  return tail;
}

std::string TakeWaxFileName(std::string_view commandTail) {
  size_t start = commandTail.find_first_not_of(' ');
  // substr would throw on npos, so an empty or all-blank tail is caught here and gives an empty
  // name. Trailing blanks stay in the name.
  std::string name(start == std::string_view::npos ? "" : commandTail.substr(start));
  // The tail ends at its carriage return or a NUL byte.
  name = name.substr(0, name.find_first_of(std::string_view("\r\0", 2)));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

CommandRequest ReadCommandRequest(std::string_view commandTail) {
  CommandRequest request = CommandRequest::kRun;
  // The whole tail must match, so "--help X" remains a run with that text as the file name.
  if (commandTail == kHelpOption || commandTail == kHelpShortOption)
    request = CommandRequest::kHelp;
  if (commandTail == kVersionOption) request = CommandRequest::kVersion;
  // A real file of that name (in any letter case) is still the WAX file.
  if (request != CommandRequest::kRun && files::FileExists(TakeWaxFileName(commandTail)))
    return CommandRequest::kRun;
  return request;
}

std::string UsageText() {
  return std::string(
             "usage: torven FILE.WAX\n"
             "       torven --help | -h | --version\n"
             "\n"
             "Shows the frame headers of FILE.WAX in an 80 x 25 text browser: Up and Down\n"
             "scroll, F1 converts the frames into PAC files (1.PAC, 2.PAC, ...) in the\n"
             "working directory, ESC quits. RAREDEV.PAL, the palette, must be in the\n"
             "working directory.\n"
             "\n"
             "The whole command line is the file's name, upper-cased and found in any\n"
             "letter case; --help, -h and --version are answered only when no file of that\n"
             "name exists. Scripted: printf '\\033OP' | torven FILE.WAX > screen.txt\n"
             "Standard error repeats why a run failed and what to do about it, and tells\n"
             "why frames were rejected and which PAC files were written.\n"
             "\n"
             "  -h, --help   show this text and exit\n"
             "  --version    show the version and exit\n"
             "\n") +
         HelpEnding("torven");
}

std::string_view UsageHint() {
  return "usage: torven FILE.WAX (torven --help tells more)\n";
}

std::string_view NoOptionsHint() {
  return "torven takes one WAX file name and no options; torven --help tells more";
}

}  // namespace torven::driver
