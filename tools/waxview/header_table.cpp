#include "waxview/header_table.h"

#include <algorithm>

#include "convert/conversion.h"
#include "display/console.h"

namespace torven::waxview {
namespace {

constexpr int kVerdictColumn = 80;
constexpr int kSquareSide = 99;

// Pads `line` to 1-based `column`; a line already past it keeps going after its blank, so that
// every frame stays on one line.
void TabTo(std::string& line, int column) {
  if (line.size() < static_cast<size_t>(column - 1))
    line.resize(static_cast<size_t>(column - 1), ' ');
}

void AppendNumber(std::string& line, int32_t value) {
  line += display::NumberText(value) + ' ';
}

void AddSizeReason(std::string& reasons, const char* name, int16_t size) {
  if (size >= 0 && size <= kSquareSide) return;
  if (!reasons.empty()) reasons += ", ";
  reasons += std::string(name) + (size < 0 ? " is negative" : " is above 99");
}

}  // namespace

std::string RejectionReasons(const wax::FMEREC& fme, const wax::CELLREC& cell) {
  std::string reasons;
  if (fme.FMEID1 > 0) reasons = "FMEID1 is positive";
  AddSizeReason(reasons, "SIZEX", cell.SIZEX);
  AddSizeReason(reasons, "SIZEY", cell.SIZEY);
  // The conversion's own test decides; the reasons only explain it.
  if (reasons.empty() && !convert::AcceptFrame(fme, cell)) reasons = "rejected";
  return reasons;
}

std::string FormatHeaderTable(const wax::WaxContents& wax) {
  std::string out;
  std::string line;
  const struct {
    int column;
    const char* text;
  } headings[] = {{1, "Frame#"},  {10, "FMEID1"},  {20, "FMEID2"},
                  {30, "FMENDX"}, {40, "SIZEX"},   {50, "SIZEY"},
                  {60, "COMP"},   {70, "DATASZE"}, {kVerdictColumn, "torven"}};
  for (const auto& heading : headings) {
    TabTo(line, heading.column);
    line += heading.text;
  }
  out += line + '\n';

  const size_t rows = std::min({static_cast<size_t>(std::max(wax.frameCount, 0)),
                                wax.headers.fme.size(), wax.headers.cell.size()});
  for (size_t i = 0; i < rows; ++i) {
    const wax::FMEREC& fme = wax.headers.fme[i];
    const wax::CELLREC& cell = wax.headers.cell[i];
    line.clear();
    AppendNumber(line, static_cast<int32_t>(i + 1));
    const int32_t fields[] = {fme.FMEID1, fme.FMEID2, fme.FMENDX,  cell.SIZEX,
                              cell.SIZEY, cell.COMP,  cell.DATASZE};
    int column = 10;
    for (int32_t field : fields) {
      TabTo(line, column);
      AppendNumber(line, field);
      column += 10;
    }
    TabTo(line, kVerdictColumn);
    const std::string reasons = RejectionReasons(fme, cell);
    line += reasons.empty() ? "converts" : "rejects: " + reasons;
    out += line + '\n';
  }
  return out;
}

}  // namespace torven::waxview
