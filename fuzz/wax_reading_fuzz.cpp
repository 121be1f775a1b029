// Fuzz target: the shipped reading and conversion on one in-memory WAX file. ReadWax gives the
// frame count and FMEHEADER; the accepted frames are built into PAC files by BuildPacFile, and each
// record's block must equal what DrawFrame leaves on a cleared screen, cut out with GetBlock, with
// the same fault at the same frame. Every PAC file so made must read back sound. Faults are the
// program's own way of refusing a file; anything else (a crash, a sanitizer report, another
// exception) is a finding. Every frame is also decoded whole, as waxview decodes it, and an
// accepted frame's whole picture must be what the screen shows of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "convert/frame_decoder.h"
#include "convert/frame_record.h"
#include "convert/pac_file.h"
#include "display/graphics.h"
#include "pacview/pac_reader.h"
#include "wax/wax_reading.h"
#include "waxview/whole_frame.h"

namespace {

using namespace torven;

// Keeps one input fast: a frame costs up to 99 x 99 points and a 32767-byte buffer.
constexpr size_t kMaxFramesBuilt = 200;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The block buffer of the frame as the screen gives it, or the fault drawing it raises.
std::optional<Fault> DrawAndCut(display::Graphics& graphics, std::span<const uint8_t> bytes,
                                const wax::FMEHEADER& headers, int32_t frameIndex, int16_t slot,
                                int32_t fileFrameCount, std::vector<uint8_t>& blockBuffer) {
  const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frameIndex - 1)];
  graphics.EnterGraphicsMode();
  convert::FrameOrigin origin;
  try {
    origin = convert::DrawFrame(graphics, bytes, headers.fme[static_cast<size_t>(frameIndex - 1)],
                                cell, frameIndex, slot, fileFrameCount);
  } catch (const Fault& fault) {
    return fault;
  }
  blockBuffer.assign(2 * (static_cast<size_t>(convert::BlockLastWord(cell.SIZEX, cell.SIZEY)) + 1),
                     0);
  graphics.GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                    origin.originY + cell.SIZEY, blockBuffer);
  return std::nullopt;
}

// Builds one PAC file of `frames` and holds every record against the screen; false after a fault.
bool CheckPacFile(std::span<const uint8_t> bytes, const wax::FMEHEADER& headers,
                  std::span<const int32_t> frames, display::Graphics& graphics) {
  const std::vector<uint8_t> palette(convert::kPaletteBytes, 7);
  int32_t framesBuilt = 0;
  std::vector<uint8_t> pac;
  std::optional<Fault> built;
  try {
    pac = convert::BuildPacFile(bytes, headers, frames, palette, framesBuilt);
  } catch (const Fault& fault) {
    Require(fault.kind == FaultKind::kRunTime, "BuildPacFile threw a fault that is not run-time");
    built = fault;
  }
  Require(framesBuilt >= 0 && static_cast<size_t>(framesBuilt) <= frames.size(),
          "framesBuilt outside the file's frames");
  Require(built.has_value() == (static_cast<size_t>(framesBuilt) < frames.size()),
          "framesBuilt does not tell where the fault came");
  if (built) {
    // The records before the fault, as a file of their own.
    int32_t before = 0;
    pac = convert::BuildPacFile(bytes, headers, frames.first(static_cast<size_t>(framesBuilt)),
                                palette, before);
    Require(before == framesBuilt, "the frames before a fault do not build again");
  }

  std::vector<uint8_t> blockBuffer;
  size_t at = convert::kPacHeadBytes;
  const auto fileFrameCount = static_cast<int32_t>(frames.size());
  for (size_t i = 0; i <= static_cast<size_t>(framesBuilt) && i < frames.size(); ++i) {
    const int32_t frameIndex = frames[i];
    const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frameIndex - 1)];
    Require(cell.SIZEX >= 0 && cell.SIZEX <= 99 && cell.SIZEY >= 0 && cell.SIZEY <= 99,
            "an accepted frame is larger than 99 x 99 or negative");
    std::optional<Fault> drawn =
        DrawAndCut(graphics, bytes, headers, frameIndex, static_cast<int16_t>(i + 1),
                   fileFrameCount, blockBuffer);
    if (i == static_cast<size_t>(framesBuilt)) {
      Require(drawn.has_value(), "the record builder faulted where drawing does not");
      Require(drawn->message == built->message && drawn->where == built->where,
              "the record builder's fault differs from drawing's");
      return false;
    }
    Require(!drawn.has_value(), "drawing faulted where the record builder does not");
    at += 14;
    Require(at + blockBuffer.size() <= pac.size(), "a record is cut short");
    Require(std::equal(blockBuffer.begin(), blockBuffer.end(),
                       pac.begin() + static_cast<ptrdiff_t>(at)),
            "a record's block differs from the screen's");
    at += blockBuffer.size();
  }
  pacview::PacContents contents = pacview::ReadPac(pac);
  if (const pacview::PacIssue* problem = pacview::FirstProblem(contents)) {
    std::fprintf(stderr, "unsound PAC record %d at byte %zu: %s\n", problem->recordNumber,
                 problem->byteOffset, problem->what.c_str());
    std::abort();
  }
  return true;
}

// Keeps one input fast: whole frames of up to 4096 x 4096 pixels, this many pixels in all.
constexpr int64_t kMaxWholePixels = int64_t{1} << 22;
constexpr int kMaxFramesCompared = 40;

// Decodes every frame whole as waxview does, through DecodeCell under the whole-frame rules; an
// accepted frame's picture must be what the screen shows of it, with the same fault. For such a
// frame the rules lift nothing: its plain count is at most 99 x 99 and DATASZE has 16 bits.
void DecodeWholeFrames(std::span<const uint8_t> bytes, const wax::FMEHEADER& headers) {
  auto graphics = std::make_unique<display::Graphics>();
  graphics->EnterGraphicsMode();
  int64_t pixels = 0;
  int compared = 0;
  std::vector<uint8_t> whole;
  for (size_t i = 0; i < headers.cell.size(); ++i) {
    const wax::FMEREC& fme = headers.fme[i];
    const wax::CELLREC& cell = headers.cell[i];
    if (cell.SIZEX < 0 || cell.SIZEY < 0 || cell.SIZEX > waxview::kMaxSide ||
        cell.SIZEY > waxview::kMaxSide)
      continue;
    const int32_t width = cell.SIZEX;
    const int32_t height = cell.SIZEY;
    pixels += int64_t{width} * height;
    if (pixels > kMaxWholePixels) return;
    const auto frameIndex = static_cast<int32_t>(i + 1);
    whole.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    bool decoded = true;
    try {
      convert::DecodeCell(bytes, fme, cell, frameIndex,
                          convert::PixelRect{whole.data(), width, height, width}, -1, -1,
                          waxview::kWholeFrameRules);
    } catch (const Fault& fault) {
      Require(fault.kind == FaultKind::kRunTime, "the whole-frame decoder threw a wrong fault");
      Require(fault.where == "decoding frame " + std::to_string(frameIndex),
              "a whole-frame fault does not name its frame");
      decoded = false;
    }
    if (!convert::AcceptFrame(fme, cell) || compared >= kMaxFramesCompared) continue;
    ++compared;
    graphics->FillRectangle(0, 0, 0, display::Graphics::kWidth - 1, display::Graphics::kHeight - 1);
    convert::FrameOrigin origin;
    try {
      origin = convert::DrawFrame(*graphics, bytes, fme, cell, frameIndex, 1, 1);
    } catch (const Fault&) {
      Require(!decoded, "the whole-frame decoder took a frame the screen decoder refuses");
      continue;
    }
    Require(decoded, "the whole-frame decoder refused a frame the screen decoder takes");
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t screen = graphics->Pixel(origin.originX + 1 + x, origin.originY + 1 + y);
        const uint8_t mine =
            whole[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        Require(mine == screen, "a whole frame differs from the frame on the screen");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  wax::WaxContents contents;
  try {
    contents = wax::ReadWax(bytes, "FUZZ.WAX");
  } catch (const Fault& fault) {
    Require(fault.kind == FaultKind::kUnusableWax, "the walk threw a fault of the wrong kind");
    return 0;
  }
  const wax::FMEHEADER& headers = contents.headers;
  Require(contents.frameCount >= 0, "the walk accepted a negative frame count");
  Require(headers.fme.size() == static_cast<size_t>(contents.frameCount) &&
              headers.cell.size() == headers.fme.size(),
          "FMEHEADER does not hold a row per frame");

  std::vector<int32_t> accepted;
  for (size_t i = 0; i < headers.fme.size() && accepted.size() < kMaxFramesBuilt; ++i) {
    if (convert::AcceptFrame(headers.fme[i], headers.cell[i])) {
      accepted.push_back(static_cast<int32_t>(i + 1));
    }
  }
  auto graphics = std::make_unique<display::Graphics>();
  for (size_t first = 0; first < accepted.size(); first += convert::kFramesPerPac) {
    const size_t count = std::min<size_t>(convert::kFramesPerPac, accepted.size() - first);
    // The program ends at the first fault.
    if (!CheckPacFile(bytes, headers, std::span(accepted).subspan(first, count), *graphics)) break;
  }
  DecodeWholeFrames(bytes, headers);
  return 0;
}
