#include "driver/main_sequence.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "base/title.h"
#include "base/worker_threads.h"
#include "browser/header_browser.h"
#include "convert/conversion.h"
#include "display/pc_colours.h"
#include "driver/command_line.h"
#include "driver/exit_summary.h"
#include "driver/frame_preview.h"
#include "files/files.h"
#include "files/palette_file.h"
#include "syscheck/system_check.h"
#include "wax/wax_reading.h"

namespace torven::driver {
namespace {

using display::LineEnd;

// More threads than this gain nothing: the disk and the main thread's publishing set the pace.
constexpr int kMostWorkers = 8;
constexpr int kTitleColour = display::colour::kCyan;

void ShowTitle(display::Console& console) {
  console.ClearScreen();
  console.SetCursor(1, 1);
  console.SetColour(kTitleColour);
  console.PrintText(kTitle, LineEnd::kEnd);
}

// TORVEN's own messages break between words where they pass the screen's 80 columns.
void PrintBetweenWords(display::Console& console, std::string_view text) {
  for (const std::string& line : display::BreakBetweenWords(text, display::Console::kColumns))
    console.PrintText(line, LineEnd::kEnd);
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
      return PreviewFrame(*waxBytes, *headers, frameCount, palette, frameNumber);
    });
  }
  ~Previews() { display_.UsePreviews({}); }
  Previews(const Previews&) = delete;
  Previews& operator=(const Previews&) = delete;

 private:
  display::Display& display_;
};

// What to do when RAREDEV.PAL is not in the working directory: it is looked for nowhere else,
// and the one beside the WAX file, if any, is named.
std::string PaletteHint(std::string_view waxFileName, files::FileSystem& fileSystem) {
  const std::string palette(files::kPaletteFileName);
  const std::optional<std::string> beside = files::PaletteBesideWax(waxFileName, fileSystem);
  if (!beside) return palette + ", the palette, is looked for in the working directory only";
  const size_t slash = beside->rfind('/');
  const std::string directory = slash == 0 ? "/" : beside->substr(0, slash);
  return palette + " must be in the working directory; " + directory +
         " holds one: run torven there, or copy " + *beside + " here";
}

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
              files::FileSystem& fileSystem, RunReport* reportOut,
              std::shared_ptr<const void>* keptToExit) {
  RunReport unused;
  RunReport& report = reportOut != nullptr ? *reportOut : unused;
  const std::optional<syscheck::SystemSurvey> survey =
      syscheck::CheckSystemRequirements(console, display, detections);
  if (!survey) {
    report.failure = syscheck::kRefusedLine;
    return ExitStatus(FaultKind::kRefused);
  }

  ShowTitle(console);
  const std::string waxFileName = TakeWaxFileName(commandTail);
  // A missing file is a failure to a script; the screen shows the plain line users know, and
  // TORVEN's own lines for the other ways a file cannot be used.
  const std::string paletteName(files::kPaletteFileName);
  for (const bool wax : {true, false}) {
    const std::string& name = wax ? waxFileName : paletteName;
    const std::optional<files::InputProblem> problem = files::FindInput(name, fileSystem);
    if (!problem) continue;
    report.failure = files::InputProblemText(name, *problem);
    if (problem->fault == files::InputFault::kMissing) {
      console.PrintText(report.failure, LineEnd::kEnd);
    } else {
      PrintBetweenWords(console, report.failure);
    }
    // Standard error says what the screen leaves to the user: torven takes no options, and the
    // palette is looked for in the working directory alone.
    if (wax && name.starts_with('-')) report.hint = NoOptionsHint();
    if (!wax && problem->fault == files::InputFault::kMissing)
      report.hint = PaletteHint(waxFileName, fileSystem);
    return ExitStatus(FaultKind::kCannotRead);
  }
  const std::vector<uint8_t> paletteBuffer =
      files::LoadPalette(files::kPaletteFileName, fileSystem);
  // Started once for the read and the conversion; with one processor there is none to spare, and
  // the main thread does it all.
  WorkerThreads threads(survey->processorCount > 1 ? std::min(survey->processorCount, kMostWorkers)
                                                   : 0);
  // The WAX file is read into memory once: the walk, the headers, the browser and the conversion
  // all see the same bytes, whatever happens to the file later.
  const auto waxShared = std::make_shared<const files::LargeBytes>(
      files::ReadWholeLarge(waxFileName, wax::kReachableBytes, fileSystem, &threads));
  if (keptToExit != nullptr) *keptToExit = waxShared;
  const files::LargeBytes& waxBytes = *waxShared;
  const wax::WaxContents contents = wax::ReadWax(waxBytes, waxFileName);

  convert::ConversionCounts counts;
  if (Browse(console, graphics, display, waxShared, contents, paletteBuffer, waxFileName)) {
    counts =
        convert::RunConversion(graphics, display, contents.headers, contents.frameCount, waxBytes,
                               paletteBuffer, &threads, fileSystem, &report.pacNumbers);
    report.conversion = counts;
  } else {
    report.quit = true;
  }
  ShowExitSummary(console, graphics, counts);
  return 0;
}

std::string ShownText(const Fault& fault) {
  return fault.kind == FaultKind::kRunTime ? fault.Text() : fault.message;
}

int ShowFault(const Fault& fault, display::Console& console, display::Graphics& graphics,
              display::Display& display) {
  if (fault.kind == FaultKind::kStopped) return ExitStatusOf(fault);

  graphics.ReturnToTextMode();
  console.SetColour(display::colour::kLightGrey, display::colour::kBlack);
  if (fault.kind != FaultKind::kRunTime) {
    // An expected failure: one clear line under the title, no key to press.
    ShowTitle(console);
    PrintBetweenWords(console, ShownText(fault));
    return ExitStatusOf(fault);
  }

  console.ClearScreen();
  PrintBetweenWords(console, ShownText(fault));
  console.PrintText("Hit any key to return to system", LineEnd::kEnd);
  try {
    display.WaitKey();
  } catch (const Fault& stop) {
    return ExitStatusOf(stop);
  }
  return ExitStatusOf(fault);
}

}  // namespace torven::driver
