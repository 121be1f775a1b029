// Fuzz target: the whole reading side on one in-memory WAX file. The image, the walk and the header
// table are built as the program builds them; every frame the conversion accepts is drawn, cut out
// and stored as a PAC record, and the PAC file so made must read back sound. Faults are the
// program's own way of refusing a file; anything else (a crash, a sanitizer report, another
// exception) is a finding. Every frame is also decoded whole, as waxview decodes it, and an
// accepted frame's whole picture must be what the screen shows of it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/fault.h"
#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "convert/pac_file.h"
#include "display/graphics.h"
#include "files/files.h"
#include "pacview/pac_reader.h"
#include "wax/frame_headers.h"
#include "wax/frame_table.h"
#include "wax/wax_image.h"
#include "waxview/wax_source.h"

namespace {

// Keeps one input fast: a frame costs up to 99 x 99 points and a 32767-byte buffer.
constexpr int kMaxFramesDrawn = 200;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

void DrawAcceptedFrames(const std::vector<uint8_t>& bytes, const torven::wax::FMEHEADER& headers) {
  using namespace torven;
  files::InputFile wax = files::InputFile::FromBytes(bytes);
  auto graphics = std::make_unique<display::Graphics>();
  graphics->EnterGraphicsMode();

  std::vector<int32_t> accepted;
  for (size_t i = 0; i < headers.fme.size() && accepted.size() < kMaxFramesDrawn; ++i) {
    if (convert::AcceptFrame(headers.fme[i], headers.cell[i])) {
      accepted.push_back(static_cast<int32_t>(i + 1));
    }
  }

  std::vector<uint8_t> pac;
  const auto recordCount = static_cast<int16_t>(std::min<size_t>(accepted.size(), 32));
  convert::StartPacFile(pac, recordCount);
  std::vector<uint8_t> blockBuffer;
  for (size_t k = 0; k < accepted.size(); ++k) {
    const int32_t frameIndex = accepted[k];
    const wax::FMEREC& fme = headers.fme[frameIndex - 1];
    const wax::CELLREC& cell = headers.cell[frameIndex - 1];
    Require(cell.SIZEX >= 0 && cell.SIZEX <= 99 && cell.SIZEY >= 0 && cell.SIZEY <= 99,
            "an accepted frame is larger than 99 x 99 or negative");
    const auto slot = static_cast<int16_t>(k % 32 + 1);
    const auto fileFrameCount =
        static_cast<int32_t>(std::min<size_t>(accepted.size() - k / 32 * 32, 32));
    convert::FrameOrigin origin;
    try {
      origin = convert::DrawFrame(*graphics, wax, fme, cell, frameIndex, slot, fileFrameCount);
    } catch (const Fault& fault) {
      Require(fault.kind == FaultKind::kRunTime,
              "DrawFrame threw a fault that is not a run-time error");
      return;  // the program ends at the first fault
    }
    const int32_t blockLastWord = convert::BlockLastWord(cell.SIZEX, cell.SIZEY);
    Require(blockLastWord >= 4, "W below the smallest block");
    blockBuffer.assign(2 * (static_cast<size_t>(blockLastWord) + 1), 0);
    graphics->GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                       origin.originY + cell.SIZEY, blockBuffer);
    const convert::PacPlacement placement = convert::PlaceInSquare(cell.SIZEX, cell.SIZEY);
    graphics->FillRectangle(1, 15, 0, 0, 98, 98);
    graphics->PutBlock(1, placement.leftCol, placement.topRow, blockBuffer);
    graphics->DrawRectangle(1, 2, placement.leftCol, placement.topRow, placement.rightCol + 1,
                            placement.bottomRow + 1);
    graphics->FillRectangle(1, 0, origin.originX - 1, origin.originY - 1,
                            origin.originX + cell.SIZEX + 1, origin.originY + cell.SIZEY + 1);
    if (k < 32) convert::AppendPacRecord(pac, slot, placement, blockLastWord, blockBuffer);
  }
  convert::EndPacFile(pac, std::vector<uint8_t>(convert::kPaletteBytes, 7));
  pacview::PacContents contents = pacview::ReadPac(pac);
  if (const pacview::PacIssue* problem = pacview::FirstProblem(contents)) {
    std::fprintf(stderr, "unsound PAC record %d at byte %zu: %s\n", problem->recordNumber,
                 problem->byteOffset, problem->what.c_str());
    std::abort();
  }
}

// Keeps one input fast: whole frames of up to 4096 x 4096 pixels, this many pixels in all.
constexpr int64_t kMaxWholePixels = int64_t{1} << 22;
constexpr int kMaxFramesCompared = 40;

void DecodeWholeFrames(const std::vector<uint8_t>& bytes, const torven::wax::FMEHEADER& headers) {
  using namespace torven;
  files::InputFile wax = files::InputFile::FromBytes(bytes);
  auto graphics = std::make_unique<display::Graphics>();
  graphics->EnterGraphicsMode();
  int64_t pixels = 0;
  int compared = 0;
  for (size_t i = 0; i < headers.cell.size(); ++i) {
    const wax::CELLREC& cell = headers.cell[i];
    if (cell.SIZEX < 0 || cell.SIZEY < 0 || cell.SIZEX > 4096 || cell.SIZEY > 4096) continue;
    pixels += int64_t{cell.SIZEX} * cell.SIZEY;
    if (pixels > kMaxWholePixels) return;
    const auto frameIndex = static_cast<int32_t>(i + 1);
    waxview::WholeFrame whole;
    bool decoded = true;
    try {
      whole = waxview::DecodeWholeFrame(headers, frameIndex, wax);
    } catch (const Fault& fault) {
      Require(fault.kind == FaultKind::kRunTime, "the whole-frame decoder threw a wrong fault");
      decoded = false;
    }
    if (decoded) {
      Require(whole.pixels.size() == static_cast<size_t>(whole.width) * whole.height,
              "a whole frame's pixels do not fill its size");
      Require(cell.SIZEX == 0 || cell.SIZEY == 0 ||
                  (whole.width == cell.SIZEX && whole.height == cell.SIZEY),
              "a whole frame is not SIZEX x SIZEY");
    }
    if (!convert::AcceptFrame(headers.fme[i], cell) || compared >= kMaxFramesCompared) continue;
    ++compared;
    graphics->FillRectangle(1, 0, 0, 0, display::Graphics::kWidth - 1,
                            display::Graphics::kHeight - 1);
    convert::FrameOrigin origin;
    try {
      origin = convert::DrawFrame(*graphics, wax, headers.fme[i], cell, frameIndex, 1, 1);
    } catch (const Fault&) {
      Require(!decoded, "the whole-frame decoder took a frame the screen decoder refuses");
      continue;
    }
    Require(decoded, "the whole-frame decoder refused a frame the screen decoder takes");
    for (int32_t y = 0; y < whole.height; ++y)
      for (int32_t x = 0; x < whole.width; ++x)
        Require(graphics->Pixel(origin.originX + 1 + x, origin.originY + 1 + y) ==
                    whole.pixels[static_cast<size_t>(y) * whole.width + x],
                "a whole frame differs from the frame on the screen");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torven;
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<uint8_t> loadBuffer(wax::kLoadBytes, 0);
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), wax::kLoadBytes), loadBuffer.begin());

  wax::WaxImage image = wax::LoadWaxImage(loadBuffer);
  Require(image.words.size() == wax::kImageWords, "the image is not 16192 words");
  wax::FrameTable frameTable;
  try {
    frameTable = wax::BuildFrameTable(image, "FUZZ.WAX");
  } catch (const Fault& fault) {
    Require(fault.kind == FaultKind::kUnusableWax, "the walk threw a fault of the wrong kind");
    return 0;
  }
  Require(image.frameCount >= 0, "the walk accepted a negative frame count");
  Require(frameTable.offsets.size() == static_cast<size_t>(image.frameCount),
          "the frame table does not hold frameCount entries");

  files::InputFile file = files::InputFile::FromBytes(bytes);
  wax::FMEHEADER headers = wax::ReadFrameHeaders(file, frameTable, image.frameCount);
  Require(headers.fme.size() == frameTable.offsets.size() &&
              headers.cell.size() == frameTable.offsets.size(),
          "FMEHEADER does not hold a row per frame");
  DrawAcceptedFrames(bytes, headers);
  DecodeWholeFrames(bytes, headers);
  return 0;
}
