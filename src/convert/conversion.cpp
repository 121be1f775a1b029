#include "convert/conversion.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "convert/detail/pac_workers.h"
#include "convert/draw_frame.h"
#include "display/pc_colours.h"
#include "files/files.h"
#include "pac/pac_format.h"
#include "pac/pac_rules.h"

namespace torven::convert {

namespace {

using pac::kFramesPerPac;
using pac::kMaxPacFiles;
using pac::PacFileName;

struct RunState {
  display::Graphics& graphics;
  display::Display& display;
  const wax::FMEHEADER& headers;
  std::span<const uint8_t> wax;
  std::span<const int32_t> acceptedList;
  std::vector<uint8_t> blockBuffer;
  int32_t pacFileCount = 0;
  int32_t newestFile = 0;  // the newest file with a record finished, as far as seen
  size_t lastDrawn = 0;    // position in acceptedList (from 1) of the frame drawn last; 0: none
};

// Draws the frame at `position` in acceptedList (from 1) on `screen` with its slot and its file's
// frame count, cuts it out and shows its place in the square: what a picture of it shows.
void DrawShownFrame(RunState& run, display::Graphics& screen, size_t position) {
  const int32_t frameIndex = run.acceptedList[position - 1];
  const size_t first = (position - 1) / kFramesPerPac * kFramesPerPac;
  const auto slot = static_cast<int16_t>(position - first);
  const auto fileFrameCount =
      static_cast<int32_t>(std::min<size_t>(kFramesPerPac, run.acceptedList.size() - first));
  const wax::FMEREC& fme = run.headers.fme[frameIndex - 1];
  const wax::CELLREC& cell = run.headers.cell[frameIndex - 1];

  const FrameOrigin origin =
      DrawFrame(screen, run.wax, fme, cell, frameIndex, slot, fileFrameCount);
  const int32_t originX = origin.originX;
  const int32_t originY = origin.originY;

  int32_t blockLastWord = pac::BlockLastWord(cell.SIZEX, cell.SIZEY);
  run.blockBuffer.assign(pac::BlockBufferBytes(blockLastWord), 0);
  screen.GetBlock(originX, originY, originX + cell.SIZEX, originY + cell.SIZEY, run.blockBuffer);

  pac::PacPlacement placement = pac::PlaceInSquare(cell.SIZEX, cell.SIZEY);
  screen.FillRectangle(display::colour::kWhite, 0, 0, pac::kSquareLast, pac::kSquareLast);
  screen.PutBlock(placement.leftCol, placement.topRow, run.blockBuffer);
  screen.DrawRectangle(display::colour::kGreen, placement.leftCol, placement.topRow,
                       placement.rightCol + 1, placement.bottomRow + 1);
}

// Draws the frame at `position` on the screen, takes a picture and clears the screen again. The
// record comes from the workers; this is what the user watches. `waitFor`: the picture is made at
// once and the terminal is given it whole.
void ShowFrame(RunState& run, size_t position, bool waitFor) {
  DrawShownFrame(run, run.graphics, position);
  // A picture shows the frame with its caption and its place in the square, before the clearing.
  if (waitFor) {
    run.display.Show();
  } else {
    run.display.ShowSometimes();
  }
  run.lastDrawn = position;

  // Mended: the whole screen is cleared, so that every frame is drawn on the screen as it was at
  // the start. A coded column may draw above its frame, the rectangle reaches one past the square
  // and a caption one cell past a shorter one: none of it may turn up in a later frame's picture.
  run.graphics.FillRectangle(display::colour::kBlack, 0, 0, display::Graphics::kWidth - 1,
                             display::Graphics::kHeight - 1);
}

// Where the conversion stands: the position in acceptedList (from 1) of the newest frame whose
// record is finished, in the newest file begun; 0 before the first. Workers begin the files in
// order, each at its first frame.
size_t ConvertedUpTo(RunState& run, const PacWorkers& workers) {
  while (run.newestFile < run.pacFileCount && workers.FramesBuilt(run.newestFile + 1) > 0)
    ++run.newestFile;
  if (run.newestFile == 0) return 0;
  return static_cast<size_t>(run.newestFile - 1) * kFramesPerPac +
         static_cast<size_t>(workers.FramesBuilt(run.newestFile));
}

// When a picture is due, draws the frame the conversion has reached, so that the pictures follow
// the workers however far ahead of the files published they are. The first is the run's first
// frame, as soon as it is finished: the run is seen to start where it starts.
void ShowProgress(RunState& run, const PacWorkers& workers) {
  const size_t position = run.lastDrawn != 0           ? ConvertedUpTo(run, workers)
                          : workers.FramesBuilt(1) > 0 ? 1
                                                       : 0;
  if (position != 0 && position != run.lastDrawn && run.display.PictureDue())
    ShowFrame(run, position, false);
}

// The PAC file names and which are taken, from one reading of the directory for the whole run.
struct PacNames {
  std::vector<std::string> names;
  std::vector<bool> taken;
};

PacNames ReadPacNames(files::FileSystem& fileSystem) {
  PacNames pacNames;
  for (int number = 1; number <= kMaxPacFiles; ++number) {
    pacNames.names.push_back(PacFileName(number));
  }
  pacNames.taken = files::FilesExist(pacNames.names, fileSystem);
  return pacNames;
}

// Gives the finished file the lowest free name and returns its number; 0 when all 200 are taken.
// A fault leaves the name it came at free, so a second call tries it again.
int PublishPacFile(files::PendingFile& pending, PacNames& pacNames) {
  for (size_t i = 0; i < pacNames.names.size(); ++i) {
    if (pacNames.taken[i]) continue;
    // A name taken since the directory was read, or by a directory, is passed over as well:
    // publishing never replaces anything.
    const bool published = pending.PublishAs(pacNames.names[i]);
    pacNames.taken[i] = true;
    if (published) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Publishes file after file as one thread would: files written ahead take room that a run of one
// file after another does not, so when one of them fails, those written ahead go and the run
// goes on writing each file here.
int PublishInTurn(BuiltPac& built, PacWorkers& workers, PacNames& pacNames,
                  files::FileSystem& fileSystem) {
  if (built.unnamed == nullptr && workers.WritingAhead()) workers.StopWritingAhead();
  if (built.unnamed == nullptr) {
    // Faults name the file by what it is; the file services add the system's reason.
    files::PendingFile pending(built.bytes, ".", "PAC file", fileSystem,
                               files::FinalName::kPlainShort);
    return PublishPacFile(pending, pacNames);
  }
  try {
    return PublishPacFile(*built.unnamed, pacNames);
  } catch (const Fault&) {
    if (!workers.WritingAhead()) throw;
    workers.StopWritingAhead();
    return PublishPacFile(*built.unnamed, pacNames);
  }
}

Fault AllNamesTaken(int32_t written) {
  // One row of the screen, whatever the count.
  std::string message = "All " + std::to_string(kMaxPacFiles) + " PAC file names (1.PAC to " +
                        PacFileName(kMaxPacFiles) + ") are taken; " + std::to_string(written) +
                        (written == 1 ? " PAC file was written" : " PAC files were written");
  return Fault(FaultKind::kCannotWrite, message, "writing PAC file " + std::to_string(written + 1));
}

}  // namespace

bool TooLargeForDravik(const wax::CELLREC& cell) {
  // Negative sizes are refused with the oversized ones: no block can be cut for them.
  return cell.SIZEX < 0 || cell.SIZEX > pac::kSquareSide || cell.SIZEY < 0 ||
         cell.SIZEY > pac::kSquareSide;
}

bool AcceptFrame(const wax::FMEREC& fme, const wax::CELLREC& cell) {
  return fme.FMEID1 <= 0 && !TooLargeForDravik(cell);
}

ConversionCounts RunConversion(display::Graphics& graphics, display::Display& display,
                               const wax::FMEHEADER& headers, int32_t frameCount,
                               std::span<const uint8_t> waxBytes,
                               std::span<const uint8_t> paletteBuffer, WorkerThreads* threads,
                               files::FileSystem& fileSystem, std::vector<int>* publishedNumbers) {
  graphics.EnterGraphicsMode();
  graphics.SetPalette(paletteBuffer, 0, 255);
  // A mode change is shown at once, and the conversion does not wait for the terminal to take it.
  display.ShowSometimes();

  ConversionCounts counts;
  std::vector<int32_t> acceptedList;
  const int32_t frameLimit = wax::FrameRows(headers, frameCount);
  for (int32_t frameIndex = 1; frameIndex <= frameLimit; ++frameIndex) {
    const wax::FMEREC& fme = headers.fme[frameIndex - 1];
    const wax::CELLREC& cell = headers.cell[frameIndex - 1];
    if (AcceptFrame(fme, cell)) {
      acceptedList.push_back(frameIndex);
      ++counts.savedCount;
    } else {
      ++counts.rejectedCount;
      counts.tooLargeCount += TooLargeForDravik(cell) ? 1 : 0;
      counts.positiveFmeid1Count += fme.FMEID1 > 0 ? 1 : 0;
    }
  }
  if (counts.savedCount == 0) return counts;

  // Kept on purpose: a multiple of 32 accepted frames still gets one more file, with no records.
  counts.pacFileCount = counts.savedCount / kFramesPerPac + 1;

  PacNames pacNames = ReadPacNames(fileSystem);
  RunState run{graphics, display, headers, waxBytes, acceptedList, {}, counts.pacFileCount};
  // The run's last picture is known from the start, every frame being drawn on the screen as it
  // is now: made meanwhile, it costs the end of the run no more than sending it.
  if (display.ShowsPictures()) {
    // On the heap: 64 KB more of the main thread's stack would have it grow when the frames are
    // decoded there, and a stack that cannot grow (the address space full) is a SIGSEGV, where
    // memory that cannot be had is a fault.
    const auto last = std::make_unique<display::Graphics>(graphics);
    try {
      DrawShownFrame(run, *last, acceptedList.size());
      display.ShowLater(*last);
    } catch (const Fault&) {
      // A frame that cannot be decoded faults the run when its turn comes, after the files before.
    }
  }
  // Each file's bytes depend on its frames alone (the screen is cleared after every frame and
  // the square and caption lie outside every block), so workers build them in any order; the
  // files are published here, in file order.
  PacWorkers workers(
      PacJob{waxBytes, headers, acceptedList, paletteBuffer, counts.pacFileCount, &fileSystem},
      threads);
  for (int32_t file = 1; file <= counts.pacFileCount; ++file) {
    // The workers tell of each record of the file waited for: the screen follows them.
    BuiltPac built = workers.Take(file, [&] { ShowProgress(run, workers); });
    ShowProgress(run, workers);
    if (built.failure) std::rethrow_exception(built.failure);
    ThrowIfStopped();
    const int number = PublishInTurn(built, workers, pacNames, fileSystem);
    if (number == 0) throw AllNamesTaken(file - 1);
    if (publishedNumbers != nullptr) publishedNumbers->push_back(number);
    ShowProgress(run, workers);
  }
  // A stop is looked for before each file is published, not after the last one: a stop that came
  // while that one was written ends the run as a stop all the same.
  ThrowIfStopped();
  // The last picture before the summary shows the run's last frame, as drawing every frame would
  // have left the screen; also when the run was over before any picture was due.
  if ((run.lastDrawn != 0 || display.ShowsPictures()) && run.lastDrawn != acceptedList.size())
    ShowFrame(run, acceptedList.size(), true);
  return counts;
}

}  // namespace torven::convert
