// Where things go on the contact sheet of pacview and waxview, before scaling: a grid of cells,
// each with a band for the number above the 99 x 99 square, one-pixel grid lines around both.
#pragma once

#include <algorithm>

#include "pac/pac_format.h"

namespace torven::tools {

inline constexpr int kSheetSquareSide = pac::kSquareSide;  // DRAVIK's square
inline constexpr int kSheetColumns = 8;
inline constexpr int kLabelBand = 16;  // a glyph row with a blank row above and below
inline constexpr int kCellWidth = 1 + kSheetSquareSide;
inline constexpr int kCellHeight = 1 + kLabelBand + 1 + kSheetSquareSide;

struct SheetPoint {
  int x = 0;
  int y = 0;
};

constexpr int SheetColumns(int records) {
  return std::clamp(records, 1, kSheetColumns);
}
constexpr int SheetRows(int records) {
  return std::max(1, (records + kSheetColumns - 1) / kSheetColumns);
}
constexpr int SheetWidth(int records) {
  return SheetColumns(records) * kCellWidth + 1;
}
constexpr int SheetHeight(int records) {
  return SheetRows(records) * kCellHeight + 1;
}

/// The top-left corner of a cell (its grid lines' corner); `index` counts records from 0.
constexpr SheetPoint CellOrigin(int index) {
  return {(index % kSheetColumns) * kCellWidth, (index / kSheetColumns) * kCellHeight};
}
/// Pixel (0, 0) of the record's square.
constexpr SheetPoint SquareOrigin(int index) {
  const SheetPoint cell = CellOrigin(index);
  return {cell.x + 1, cell.y + 1 + kLabelBand + 1};
}
/// The top-left corner of the slot number's first glyph.
constexpr SheetPoint LabelOrigin(int index) {
  const SheetPoint cell = CellOrigin(index);
  return {cell.x + 3, cell.y + 2};
}

}  // namespace torven::tools
