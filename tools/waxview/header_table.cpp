/*
 * Builds the whole header table as one string, which the caller prints. Each line grows in a
 * single buffer that is padded to a column before each field is added. The frame's verdict ends
 * its line, and the tallies kept along the way make the closing count.
 */
#include "waxview/header_table.h"

#include "browser/header_columns.h"
#include "convert/frame_verdict.h"
#include "display/console.h"

namespace torven::waxview {
namespace {

constexpr int kVerdictColumn = 80;

// Pads `line` to 1-based `column`; a line already past it keeps going after its blank, so that
// every frame stays on one line.
void TabTo(std::string& line, int column) {
  // Columns count from 1, so a field for column 10 needs 9 characters before it.
  if (line.size() < static_cast<size_t>(column - 1))
    line.resize(static_cast<size_t>(column - 1), ' ');
}

void AppendNumber(std::string& line, int32_t value) {
  // The blank keeps two numbers apart when the first overruns its column.
  line += display::NumberText(value) + ' ';
}

}  // namespace

std::string FormatHeaderTable(const wax::WaxContents& wax) {
  std::string out;
  std::string line;
  for (const browser::HeaderColumn& heading : browser::kHeaderColumns) {
    TabTo(line, heading.column);
    line += heading.heading;
  }
  TabTo(line, kVerdictColumn);
  line += "torven";
  out += line + '\n';

  // The row count comes from FrameRows, not frameCount directly, and bounds every index into the
  // header arrays.
  const auto rows = static_cast<size_t>(wax::FrameRows(wax.headers, wax.frameCount));
  size_t converted = 0;
  size_t rejected = 0;
  for (size_t i = 0; i < rows; ++i) {
    const wax::FMEREC& fme = wax.headers.fme[i];
    const wax::CELLREC& cell = wax.headers.cell[i];
    line.clear();
    const auto values = browser::HeaderValues(static_cast<int32_t>(i + 1), fme, cell);
    for (size_t k = 0; k < values.size(); ++k) {
      TabTo(line, browser::kHeaderColumns[k].column);
      AppendNumber(line, values[k]);
    }
    TabTo(line, kVerdictColumn);
    // A frame with no rejection reason counts as converted.
    const bool converts = convert::RejectionReasons(fme, cell).empty();
    line += convert::FrameVerdict(fme, cell);
    ++(converts ? converted : rejected);
    out += line + '\n';
  }
  out += std::to_string(rows) + (rows == 1 ? " frame" : " frames") + ": torven converts " +
         std::to_string(converted) + " and rejects " + std::to_string(rejected) + '\n';
  return out;
}

}  // namespace torven::waxview
