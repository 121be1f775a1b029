// Fuzz target: the shipped reading and conversion on one in-memory WAX file. ReadWax gives the
// frame count and FMEHEADER; the accepted frames are built into PAC files by BuildPacFile, and each
// record's block must be what the screen shows of the frame (DrawFrame, then GetBlock), with the
// same fault at the same frame. Every PAC file so made must read back sound. Every frame is also
// decoded whole, as waxview decodes it, and an accepted frame's picture must be its record's block
// without the block's first row and column. Faults are the program's own way of refusing a file;
// anything else (a crash, a sanitizer report, another exception) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/fault.h"
#include "base/numbers.h"
#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "convert/frame_record.h"
#include "display/graphics.h"
#include "pac/pac_format.h"
#include "pac/pac_reader.h"
#include "pac/pac_rules.h"
#include "wax/frame_decoder.h"
#include "wax/wax_reading.h"
#include "wax/whole_frame.h"

namespace {

using namespace torven;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The work of one input is bounded as the program's is, by what each frame costs: the bytes its
// cell reads and the pixels it fills. A small file may name one large cell thousands of times,
// so the frame count alone bounds nothing here; the checks end at the first frame past the budget.
class WorkBudget {
 public:
  // Takes `work`; false, and nothing taken, when too little is left.
  bool Take(int64_t work) {
    if (work > left_) return false;
    left_ -= work;
    return true;
  }

 private:
  int64_t left_ = int64_t{1} << 22;
};

// What decoding the cell reads under `rules`: the column table and the data buffer, at most the
// buffer the rules allow.
int64_t DecodeWork(const wax::CELLREC& cell, const wax::CellRules& rules) {
  const int64_t columns = std::max<int64_t>(cell.SIZEX, 0);
  if (cell.COMP == 0) {
    const int64_t product = int64_t{cell.SIZEX} * cell.SIZEY;
    const int64_t count = rules.plainCountIn16Bits ? Wrap16(product) : product;
    return std::clamp<int64_t>(count, 0, rules.maxBufferBytes);
  }
  return 4 * columns + std::clamp<int64_t>(cell.DATASZE, 0, rules.maxBufferBytes);
}

// Keeps the files few: a frame may cost as little as its header.
constexpr size_t kMaxFramesBuilt = 200;

// A frame as the screen shows it: its block buffer cut out with GetBlock, or the fault drawing it
// raised.
struct Shown {
  std::vector<uint8_t> blockBuffer;
  std::optional<Fault> fault;
};

// Draws the frame on a screen that holds nothing of it yet, cuts out its block, and clears what
// the frame drew (everything but the caption, above its bottom row), as the conversion does.
Shown DrawAndCut(display::Graphics& graphics, std::span<const uint8_t> bytes,
                 const wax::FMEHEADER& headers, int32_t frameIndex, int16_t slot,
                 int32_t fileFrameCount) {
  const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frameIndex - 1)];
  Shown shown;
  convert::FrameOrigin origin;
  try {
    origin = convert::DrawFrame(graphics, bytes, headers.fme[static_cast<size_t>(frameIndex - 1)],
                                cell, frameIndex, slot, fileFrameCount);
  } catch (const Fault& fault) {
    shown.fault = fault;
    graphics.EnterGraphicsMode();
    return shown;
  }
  shown.blockBuffer.assign(pac::BlockBufferBytes(pac::BlockLastWord(cell.SIZEX, cell.SIZEY)), 0);
  graphics.GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                    origin.originY + cell.SIZEY, shown.blockBuffer);
  graphics.FillRectangle(0, origin.originX, 0, origin.originX + cell.SIZEX + 1,
                         origin.originY + cell.SIZEY);
  return shown;
}

// What showing an accepted frame and building its record cost: two decodings, the clearing and
// the block.
int64_t ShowAndBuildWork(const wax::CELLREC& cell) {
  const int64_t columns = int64_t{cell.SIZEX} + 2;
  return 2 * DecodeWork(cell, {}) + columns * display::Graphics::kHeight +
         (int64_t{cell.SIZEX} + 1) * (int64_t{cell.SIZEY} + 1);
}

using ShownFrames = std::unordered_map<int32_t, Shown>;

// Builds one PAC file of `frames` and holds every record against the screen, keeping what the
// screen showed in `shownFrames`; false after a fault.
bool CheckPacFile(std::span<const uint8_t> bytes, const wax::FMEHEADER& headers,
                  std::span<const int32_t> frames, display::Graphics& graphics,
                  ShownFrames& shownFrames) {
  const std::vector<uint8_t> palette(pac::layout::kPaletteBytes, 7);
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

  size_t at = pac::layout::kHeadBytes;
  const auto fileFrameCount = static_cast<int32_t>(frames.size());
  for (size_t i = 0; i <= static_cast<size_t>(framesBuilt) && i < frames.size(); ++i) {
    const int32_t frameIndex = frames[i];
    const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frameIndex - 1)];
    Require(cell.SIZEX >= 0 && cell.SIZEX <= pac::kSquareSide && cell.SIZEY >= 0 &&
                cell.SIZEY <= pac::kSquareSide,
            "an accepted frame is larger than the square or negative");
    const Shown& shown = shownFrames[frameIndex] = DrawAndCut(
        graphics, bytes, headers, frameIndex, static_cast<int16_t>(i + 1), fileFrameCount);
    if (i == static_cast<size_t>(framesBuilt)) {
      Require(shown.fault.has_value(), "the record builder faulted where drawing does not");
      Require(shown.fault->message == built->message && shown.fault->where == built->where,
              "the record builder's fault differs from drawing's");
      return false;
    }
    Require(!shown.fault.has_value(), "drawing faulted where the record builder does not");
    at += pac::layout::kRecordHeadBytes;
    Require(at + shown.blockBuffer.size() <= pac.size(), "a record is cut short");
    Require(std::equal(shown.blockBuffer.begin(), shown.blockBuffer.end(),
                       pac.begin() + static_cast<ptrdiff_t>(at)),
            "a record's block differs from the screen's");
    at += shown.blockBuffer.size();
  }
  pac::PacContents contents = pac::ReadPac(pac);
  if (const pac::PacIssue* problem = pac::FirstProblem(contents)) {
    std::fprintf(stderr, "unsound PAC record %d at byte %zu: %s\n", problem->recordNumber,
                 problem->byteOffset, problem->what.c_str());
    std::abort();
  }
  return true;
}

// Decodes every frame whole as waxview does, under the whole-frame rules; a shown frame's picture
// must be its block less the first row and column, with the same fault. For an accepted frame
// the rules lift nothing: its plain count is at most 99 x 99 and DATASZE has 16 bits.
void DecodeWholeFrames(std::span<const uint8_t> bytes, const wax::FMEHEADER& headers,
                       const ShownFrames& shownFrames, WorkBudget& budget) {
  std::vector<uint8_t> whole;
  for (size_t i = 0; i < headers.cell.size(); ++i) {
    const wax::FMEREC& fme = headers.fme[i];
    const wax::CELLREC& cell = headers.cell[i];
    if (cell.SIZEX < 0 || cell.SIZEY < 0 || cell.SIZEX > wax::kMaxSide ||
        cell.SIZEY > wax::kMaxSide)
      continue;
    const int32_t width = cell.SIZEX;
    const int32_t height = cell.SIZEY;
    if (!budget.Take(DecodeWork(cell, wax::kWholeFrameRules) + int64_t{width} * height)) {
      return;
    }
    const auto frameIndex = static_cast<int32_t>(i + 1);
    // As waxview's DecodeWholeFrame: column 1 at x 0, a column's bottom row at the last row.
    whole.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    bool decoded = true;
    try {
      wax::DecodeCell(bytes, fme, cell, frameIndex,
                      wax::PixelRect{whole.data(), width, height, width}, -1, -1,
                      wax::kWholeFrameRules);
    } catch (const Fault& fault) {
      Require(fault.kind == FaultKind::kRunTime, "the whole-frame decoder threw a wrong fault");
      Require(fault.where == "decoding frame " + std::to_string(frameIndex),
              "a whole-frame fault does not name its frame");
      decoded = false;
    }
    const auto shown = shownFrames.find(frameIndex);
    if (shown == shownFrames.end()) continue;
    Require(decoded != shown->second.fault.has_value(),
            "the whole-frame decoder and the screen differ in a fault");
    if (!decoded) continue;
    const uint8_t* block = shown->second.blockBuffer.data() + 4;
    const auto blockWidth = static_cast<size_t>(width) + 1;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
      Require(std::equal(whole.begin() + static_cast<ptrdiff_t>(y * width),
                         whole.begin() + static_cast<ptrdiff_t>((y + 1) * width),
                         block + (y + 1) * blockWidth + 1),
              "a whole frame differs from its record's block");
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

  WorkBudget budget;
  std::vector<int32_t> accepted;
  for (size_t i = 0; i < headers.fme.size() && accepted.size() < kMaxFramesBuilt; ++i) {
    if (!convert::AcceptFrame(headers.fme[i], headers.cell[i])) continue;
    if (!budget.Take(ShowAndBuildWork(headers.cell[i]))) break;
    accepted.push_back(static_cast<int32_t>(i + 1));
  }
  auto graphics = std::make_unique<display::Graphics>();
  graphics->EnterGraphicsMode();
  ShownFrames shownFrames;
  for (size_t first = 0; first < accepted.size(); first += pac::kFramesPerPac) {
    const size_t count = std::min<size_t>(pac::kFramesPerPac, accepted.size() - first);
    // The program ends at the first fault.
    if (!CheckPacFile(bytes, headers, std::span(accepted).subspan(first, count), *graphics,
                      shownFrames)) {
      break;
    }
  }
  DecodeWholeFrames(bytes, headers, shownFrames, budget);
  return 0;
}
