// The 80 x 25 colour text console: an in-memory model of cells, cursor and current colours, with
// the print operations the program's screens are built from. The terminal only presents it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/pc_colours.h"

namespace torven::display {

/// One character cell: a code page 437 code and the colours it was written in.
struct Cell {
  uint8_t code = ' ';
  uint8_t foreground = colour::kLightGrey;
  uint8_t background = colour::kBlack;
  bool operator==(const Cell&) const = default;
};

enum class LineEnd { kStay, kEnd };

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  Console();

  /// Every cell becomes a blank in the current colours; the cursor goes to row 1, column 1.
  void ClearScreen();
  /// Moves the cursor (1-based); a part left out keeps its present value.
  void SetCursor(std::optional<int> row, std::optional<int> column);
  /// Sets the colours for what is written afterwards; a part left out keeps its present value.
  void SetColour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  /// Writes `text` (code page 437 bytes) as one item under the fit rule, then ends the line if
  /// asked.
  void PrintText(std::string_view text, LineEnd ending = LineEnd::kStay);
  /// Writes NumberText(value) and one blank as one item.
  void PrintNumber(int32_t value);
  /// Moves to `column` by writing blanks, starting a new line first when already past it.
  void TabTo(int column);

  /// The cell at 1-based `row` and `column`.
  const Cell& At(int row, int column) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
  /// The cursor; the column is 81 while it stands at the pending column after column 80.
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  /// Grows with every change of the cells, so a presenter can tell whether to redraw.
  uint64_t Version() const { return version_; }

 private:
  void EndLine();
  void PutChar(uint8_t code);
  void WriteItem(std::string_view text);
  Cell Blank() const;

  std::array<Cell, kRows * kColumns> cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = colour::kLightGrey;
  int background_ = colour::kBlack;
  uint64_t version_ = 0;
};

/// The decimal text of `value`: a sign position ("-" or a blank), then the digits.
std::string NumberText(int32_t value);

/// `text` in lines of at most `width` characters, as TORVEN's own messages are shown: each break
/// at the last blank that lets the line fit, that one blank dropped; a word wider than `width`
/// cut where the width ends. What follows the last break is the last line, even when empty.
std::vector<std::string> BreakBetweenWords(std::string_view text, size_t width);

/// `text` as `program` says it on standard error: "<program>: " before it, broken between words
/// to fit the 80 columns, each further line indented under the text; each line ends with '\n'.
std::string ProgramLines(std::string_view program, std::string_view text);

/// The console as UTF-8 text: one line per row from row 1, each without trailing blanks, trailing
/// empty rows left out; every line ends with '\n'.
std::string ConsoleText(const Console& console);

}  // namespace torven::display
