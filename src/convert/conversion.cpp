#include "convert/conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "convert/draw_frame.h"
#include "convert/pac_file.h"
#include "files/files.h"

namespace torven::convert {

namespace {

struct RunState {
  display::Graphics& graphics;
  display::Display& display;
  const wax::FMEHEADER& headers;
  files::InputFile& wax;
  std::vector<uint8_t> blockBuffer;
};

// Draws frame `frameIndex`, cuts it out of the screen, shows its place in the square and appends
// its record to `out`.
void ConvertFrame(RunState& run, int32_t frameIndex, int16_t slot, int32_t fileFrameCount,
                  std::vector<uint8_t>& out) {
  const wax::FMEREC& fme = run.headers.fme[frameIndex - 1];
  const wax::CELLREC& cell = run.headers.cell[frameIndex - 1];
  display::Graphics& graphics = run.graphics;

  FrameOrigin origin = DrawFrame(graphics, run.wax, fme, cell, frameIndex, slot, fileFrameCount);
  int32_t originX = origin.originX;
  int32_t originY = origin.originY;

  int32_t blockLastWord = BlockLastWord(cell.SIZEX, cell.SIZEY);
  run.blockBuffer.assign(2 * (static_cast<size_t>(blockLastWord) + 1), 0);
  graphics.GetBlock(originX, originY, originX + cell.SIZEX, originY + cell.SIZEY, run.blockBuffer);

  PacPlacement placement = PlaceInSquare(cell.SIZEX, cell.SIZEY);
  graphics.FillRectangle(1, 15, 0, 0, 98, 98);
  graphics.PutBlock(1, placement.leftCol, placement.topRow, run.blockBuffer);
  graphics.DrawRectangle(1, 2, placement.leftCol, placement.topRow, placement.rightCol + 1,
                         placement.bottomRow + 1);
  // A picture shows the frame with its caption and its place in the square, before the clearing.
  run.display.ShowSometimes();

  // Mended: the clearing reaches up to the top of the screen. A coded column may draw above its
  // frame, and those pixels must not turn up in a later, taller frame's block.
  graphics.FillRectangle(1, 0, originX - 1, 0, originX + cell.SIZEX + 1, originY + cell.SIZEY + 1);

  AppendPacRecord(out, slot, placement, blockLastWord, run.blockBuffer);
}

// Bytes of the whole file, so that it is built in one buffer of the right size.
size_t PacFileBytes(const wax::FMEHEADER& headers, std::span<const int32_t> frames) {
  size_t bytes = kPacHeadBytes + kPaletteBytes;
  for (int32_t frameIndex : frames) {
    const wax::CELLREC& cell = headers.cell[frameIndex - 1];
    bytes += 16 + 2 * static_cast<size_t>(BlockLastWord(cell.SIZEX, cell.SIZEY));
  }
  return bytes;
}

// Gives the finished file the lowest free name (the search starts at 1 for every file); false
// when all 200 are taken.
bool PublishPacFile(std::span<const uint8_t> bytes, std::span<const std::string> pacNames) {
  files::PendingFile pending(bytes);
  const std::vector<bool> taken = files::FilesExist(pacNames);
  for (size_t i = 0; i < pacNames.size(); ++i) {
    if (taken[i]) continue;
    // A name taken since the directory was read, or by a directory, is passed over as well.
    if (pending.PublishAs(pacNames[i])) return true;
  }
  return false;
}

Fault AllNamesTaken(int32_t written) {
  std::string message =
      "All 200 PAC file names (1.PAC to 200.PAC) are taken; " + std::to_string(written) +
      (written == 1 ? " PAC file was written before" : " PAC files were written before");
  return Fault(FaultKind::kCannotWrite, message, "writing PAC file " + std::to_string(written + 1));
}

}  // namespace

bool AcceptFrame(const wax::FMEREC& fme, const wax::CELLREC& cell) {
  // Negative sizes are refused with the oversized ones: no block can be cut for them.
  return fme.FMEID1 <= 0 && cell.SIZEX >= 0 && cell.SIZEX <= 99 && cell.SIZEY >= 0 &&
         cell.SIZEY <= 99;
}

ConversionCounts RunConversion(display::Graphics& graphics, display::Display& display,
                               const wax::FMEHEADER& headers, int32_t frameCount,
                               std::string_view waxFileName,
                               std::span<const uint8_t> paletteBuffer) {
  graphics.EnterGraphicsMode();
  graphics.SetPalette(paletteBuffer, 0, 255);
  display.Show();

  ConversionCounts counts;
  std::vector<int32_t> acceptedList;
  auto frameLimit = static_cast<int32_t>(std::min(
      {static_cast<size_t>(std::max(frameCount, 0)), headers.fme.size(), headers.cell.size()}));
  for (int32_t frameIndex = 1; frameIndex <= frameLimit; ++frameIndex) {
    if (AcceptFrame(headers.fme[frameIndex - 1], headers.cell[frameIndex - 1])) {
      acceptedList.push_back(frameIndex);
      ++counts.savedCount;
    } else {
      ++counts.rejectedCount;
    }
  }
  if (counts.savedCount == 0) return counts;

  // Kept on purpose: a multiple of 32 accepted frames still gets one more file, with no records.
  counts.pacFileCount = counts.savedCount / kFramesPerPac + 1;

  files::InputFile wax = files::InputFile::Open(waxFileName);
  RunState run{graphics, display, headers, wax, {}};
  int32_t remaining = counts.savedCount;
  std::vector<std::string> pacNames;
  for (int number = 1; number <= kMaxPacFiles; ++number) pacNames.push_back(PacFileName(number));
  std::vector<uint8_t> out;
  for (int32_t file = 1; file <= counts.pacFileCount; ++file) {
    int32_t fileFrameCount = std::min(remaining, kFramesPerPac);
    remaining -= fileFrameCount;
    auto frames = std::span<const int32_t>(acceptedList)
                      .subspan(static_cast<size_t>(file - 1) * kFramesPerPac,
                               static_cast<size_t>(fileFrameCount));

    out.clear();
    out.reserve(PacFileBytes(headers, frames));
    StartPacFile(out, static_cast<int16_t>(fileFrameCount));
    for (int32_t slot = 1; slot <= fileFrameCount; ++slot) {
      ConvertFrame(run, frames[slot - 1], static_cast<int16_t>(slot), fileFrameCount, out);
      ThrowIfStopped();
    }
    EndPacFile(out, paletteBuffer);
    if (!PublishPacFile(out, pacNames)) throw AllNamesTaken(file - 1);
  }
  return counts;
}

}  // namespace torven::convert
