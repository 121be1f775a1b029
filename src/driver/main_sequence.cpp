#include "driver/main_sequence.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/title.h"
#include "base/worker_threads.h"
#include "browser/header_browser.h"
#include "convert/conversion.h"
#include "convert/frame_preview.h"
#include "convert/pac_format.h"
#include "display/pc_colours.h"
#include "driver/command_line.h"
#include "driver/exit_summary.h"
#include "files/files.h"
#include "syscheck/system_check.h"
#include "wax/wax_reading.h"

namespace torven::driver {
namespace {

using display::LineEnd;

constexpr const char* kPaletteName = "RAREDEV.PAL";
// More threads than this gain nothing: the disk and the main thread's publishing set the pace.
constexpr int kMostWorkers = 8;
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

// The file's first 768 bytes; those past its end read as 0.
std::vector<uint8_t> LoadPalette(files::FileSystem& fileSystem) {
  std::vector<uint8_t> paletteBuffer =
      files::ReadWhole(kPaletteName, convert::kPaletteBytes, fileSystem);
  paletteBuffer.resize(convert::kPaletteBytes, 0);
  return paletteBuffer;
}

// The browser's previews, made from the run's own bytes while they live.
class Previews {
 public:
  // The maker owns what it reads: a preview being made may outlive the run after a stop signal.
  Previews(display::Display& display, std::shared_ptr<const files::LargeBytes> waxBytes,
           const wax::WaxContents& contents, const std::vector<uint8_t>& palette)
      : display_(display) {
    display_.UsePreviews([waxBytes = std::move(waxBytes),
                          headers = std::make_shared<const wax::FMEHEADER>(contents.headers),
                          frameCount = contents.frameCount, palette](int32_t frameNumber) {
      return convert::PreviewFrame(*waxBytes, *headers, frameCount, palette, frameNumber);
    });
  }
  ~Previews() { display_.UsePreviews({}); }
  Previews(const Previews&) = delete;
  Previews& operator=(const Previews&) = delete;

 private:
  display::Display& display_;
};

bool Browse(display::Console& console, display::Graphics& graphics, display::Display& display,
            const std::shared_ptr<const files::LargeBytes>& waxBytes,
            const wax::WaxContents& contents, const std::vector<uint8_t>& palette,
            std::string_view waxFileName) {
  const Previews previews(display, waxBytes, contents, palette);
  return browser::RunHeaderBrowser(console, graphics, display, contents.headers,
                                   contents.frameCount,
                                   waxFileName) == browser::BrowserDecision::kConvert;
}

}  // namespace

int RunTorven(std::string_view commandTail, display::Console& console, display::Graphics& graphics,
              display::Display& display, syscheck::Detections& detections,
              files::FileSystem& fileSystem, RunReport* report) {
  RunReport unused;
  RunReport& told = report != nullptr ? *report : unused;
  const std::optional<syscheck::SystemSurvey> survey =
      syscheck::CheckSystemRequirements(console, display, detections);
  if (!survey) {
    told.failure = syscheck::kRefusedLine;
    return 1;
  }

  ShowTitle(console);
  const std::string waxFileName = TakeWaxFileName(commandTail);
  // A missing file is a failure to a script; the screen shows the plain line users know.
  for (const std::string& name : {waxFileName, std::string(kPaletteName)}) {
    if (files::FileExists(name, fileSystem)) continue;
    if (files::NamesNoRegularFile(name, fileSystem)) {
      told.failure = name + " is not a regular file";
      PrintBetweenWords(console, told.failure);
    } else {
      told.failure = name + " does not exist";
      console.PrintText(told.failure, LineEnd::kEnd);
    }
    return 1;
  }
  const std::vector<uint8_t> paletteBuffer = LoadPalette(fileSystem);
  // Started once for the read and the conversion; with one processor there is none to spare, and
  // the main thread does it all.
  WorkerThreads threads(survey->processorCount > 1 ? std::min(survey->processorCount, kMostWorkers)
                                                   : 0);
  // The WAX file is read into memory once: the walk, the headers, the browser and the conversion
  // all see the same bytes, whatever happens to the file later.
  const auto waxShared = std::make_shared<const files::LargeBytes>(
      files::ReadWholeLarge(waxFileName, wax::kReachableBytes, fileSystem, &threads));
  const files::LargeBytes& waxBytes = *waxShared;
  const wax::WaxContents contents = wax::ReadWax(waxBytes, waxFileName);

  convert::ConversionCounts counts;
  if (Browse(console, graphics, display, waxShared, contents, paletteBuffer, waxFileName)) {
    counts =
        convert::RunConversion(graphics, display, contents.headers, contents.frameCount, waxBytes,
                               paletteBuffer, &threads, fileSystem, &told.pacNumbers);
  }
  ShowExitSummary(console, graphics, counts);
  return 0;
}

std::string ShownText(const Fault& fault) {
  return fault.kind == FaultKind::kRunTime ? fault.Text() : fault.message;
}

int ShowFault(const Fault& fault, display::Console& console, display::Graphics& graphics,
              display::Display& display) {
  if (fault.kind == FaultKind::kStopped) return fault.ExitStatus();

  graphics.ReturnToTextMode();
  console.SetColour(display::colour::kLightGrey, display::colour::kBlack);
  if (fault.kind != FaultKind::kRunTime) {
    // An expected failure: one clear line under the title, no key to press.
    ShowTitle(console);
    PrintBetweenWords(console, ShownText(fault));
    return fault.ExitStatus();
  }

  console.ClearScreen();
  PrintBetweenWords(console, ShownText(fault));
  console.PrintText("Hit any key to return to system", LineEnd::kEnd);
  try {
    display.WaitKey();
  } catch (const Fault& stop) {
    return stop.ExitStatus();
  }
  return fault.ExitStatus();
}

}  // namespace torven::driver
