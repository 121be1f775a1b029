#include "driver/main_sequence.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/title.h"
#include "browser/header_browser.h"
#include "convert/conversion.h"
#include "convert/pac_format.h"
#include "display/pc_colours.h"
#include "driver/exit_summary.h"
#include "files/files.h"
#include "syscheck/system_check.h"
#include "wax/wax_reading.h"

namespace torven::driver {
namespace {

using display::LineEnd;

constexpr const char* kPaletteName = "RAREDEV.PAL";
constexpr int kTitleColour = display::colour::kCyan;

void ShowTitle(display::Console& console) {
  console.ClearScreen();
  console.SetCursor(1, 1);
  console.SetColour(kTitleColour);
  console.PrintText(kTitle, LineEnd::kEnd);
}

// TORVEN's own messages break between words where they pass the screen's 80 columns; only a word
// wider than the screen is cut.
void PrintBetweenWords(display::Console& console, std::string_view text) {
  constexpr auto kColumns = static_cast<size_t>(display::Console::kColumns);
  while (text.size() > kColumns) {
    size_t cut = text.rfind(' ', kColumns);
    if (cut == std::string_view::npos || cut == 0) cut = kColumns;
    console.PrintText(text.substr(0, cut), LineEnd::kEnd);
    text.remove_prefix(cut);
    if (text.front() == ' ') text.remove_prefix(1);
  }
  console.PrintText(text, LineEnd::kEnd);
}

std::vector<uint8_t> LoadPalette(files::FileSystem& fileSystem) {
  std::vector<uint8_t> paletteBuffer(convert::kPaletteBytes);
  files::InputFile::Open(kPaletteName, fileSystem).ReadAt(0, paletteBuffer);
  return paletteBuffer;
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  return tail;
}

std::string TakeWaxFileName(std::string_view commandTail) {
  size_t start = commandTail.find_first_not_of(' ');
  std::string name(start == std::string_view::npos ? "" : commandTail.substr(start));
  // The tail ends at its carriage return or a NUL byte, as a DOS command tail does.
  name = name.substr(0, name.find_first_of(std::string_view("\r\0", 2)));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

int RunTorven(std::string_view commandTail, display::Console& console, display::Graphics& graphics,
              display::Display& display, syscheck::Detections& detections,
              files::FileSystem& fileSystem) {
  const std::optional<syscheck::SystemSurvey> survey =
      syscheck::CheckSystemRequirements(console, display, detections);
  if (!survey) return 1;

  ShowTitle(console);
  const std::string waxFileName = TakeWaxFileName(commandTail);
  // A missing file is a failure to a script; the screen shows the plain line users know.
  for (const std::string& name : {waxFileName, std::string(kPaletteName)}) {
    if (files::FileExists(name, fileSystem)) continue;
    if (files::NamesNoRegularFile(name, fileSystem)) {
      PrintBetweenWords(console, name + " is not a regular file");
    } else {
      console.PrintText(name + " does not exist", LineEnd::kEnd);
    }
    return 1;
  }
  const std::vector<uint8_t> paletteBuffer = LoadPalette(fileSystem);
  // The WAX file is read into memory once: the walk, the headers, the browser and the conversion
  // all see the same bytes, whatever happens to the file later.
  const std::vector<uint8_t> waxBytes =
      files::ReadWhole(waxFileName, wax::kReachableBytes, fileSystem);
  const wax::WaxContents contents = wax::ReadWax(waxBytes, waxFileName);

  convert::ConversionCounts counts;
  if (browser::RunHeaderBrowser(console, graphics, display, contents.headers, contents.frameCount,
                                waxFileName) == browser::BrowserDecision::kConvert) {
    counts = convert::RunConversion(graphics, display, contents.headers, contents.frameCount,
                                    waxBytes, paletteBuffer, survey->processorCount, fileSystem);
  }
  ShowExitSummary(console, graphics, counts);
  return 0;
}

int ShowFault(const Fault& fault, display::Console& console, display::Graphics& graphics,
              display::Display& display) {
  if (fault.kind == FaultKind::kStopped) return fault.ExitStatus();

  graphics.ReturnToTextMode();
  console.SetColour(display::colour::kLightGrey, display::colour::kBlack);
  if (fault.kind != FaultKind::kRunTime) {
    // An expected failure: one clear line under the title, no key to press.
    ShowTitle(console);
    PrintBetweenWords(console, fault.message);
    return fault.ExitStatus();
  }

  console.ClearScreen();
  PrintBetweenWords(console, fault.Text());
  console.PrintText("Hit any key to return to system", LineEnd::kEnd);
  try {
    display.WaitKey();
  } catch (const Fault& stop) {
    return stop.ExitStatus();
  }
  return fault.ExitStatus();
}

}  // namespace torven::driver
