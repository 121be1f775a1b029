#include "driver/command_line.h"

#include "driver/main_sequence.h"
#include "files/files.h"

namespace torven::driver {

CommandRequest ReadCommandRequest(std::string_view commandTail) {
  CommandRequest request = CommandRequest::kRun;
  if (commandTail == "--help" || commandTail == "-h") request = CommandRequest::kHelp;
  if (commandTail == "--version") request = CommandRequest::kVersion;
  // A real file of that name (in any letter case) is still the WAX file.
  if (request != CommandRequest::kRun && files::FileExists(TakeWaxFileName(commandTail)))
    return CommandRequest::kRun;
  return request;
}

std::string_view UsageText() {
  return "usage: torven FILE.WAX\n"
         "       torven --help | -h | --version\n"
         "\n"
         "Shows the frame headers of FILE.WAX in an 80 x 25 text browser: Up and Down scroll,\n"
         "F1 converts the frames into PAC files (1.PAC, 2.PAC, ...) in the working directory,\n"
         "ESC quits. RAREDEV.PAL, the palette, must be in the working directory.\n"
         "\n"
         "The whole command line is the file's name, upper-cased and found in any letter case.\n"
         "Scripted: printf '\\033OP' | torven FILE.WAX > screen.txt\n"
         "\n"
         "Exit status: 0 done; 1 the machine refused, or a file missing or unreadable; 2 an\n"
         "unusable WAX file or a PAC file not written; 128 + the signal when stopped.\n"
         "More in torven(1).\n";
}

std::string_view UsageHint() {
  return "usage: torven FILE.WAX (torven --help tells more)\n";
}

}  // namespace torven::driver
