#include "display/console.h"

#include <algorithm>

#include "display/cp437.h"

namespace torven::display {
namespace {

// The scrolling region is rows 1 to kScrollBottom; the row below it never scrolls.
constexpr int kScrollBottom = 24;
constexpr int kPendingColumn = Console::kColumns + 1;

}  // namespace

Console::Console() {
  cells_.fill(Blank());
}

Cell Console::Blank() const {
  return Cell{' ', static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_)};
}

void Console::ClearScreen() {
  cells_.fill(Blank());
  ++version_;
  row_ = 1;
  column_ = 1;
}

void Console::SetCursor(std::optional<int> row, std::optional<int> column) {
  if (row) row_ = *row;
  if (column) column_ = *column;
}

void Console::SetColour(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
}

void Console::EndLine() {
  column_ = 1;
  if (row_ < kScrollBottom) {
    ++row_;
    return;
  }
  // From the bottom of the region, and from the row below it, the region scrolls and the cursor
  // lands on its last row.
  const auto bottom = cells_.begin() + kScrollBottom * kColumns;
  std::copy(cells_.begin() + kColumns, bottom, cells_.begin());
  std::fill(bottom - kColumns, bottom, Blank());
  ++version_;
  row_ = kScrollBottom;
}

void Console::PutChar(uint8_t code) {
  if (column_ >= kPendingColumn) EndLine();
  cells_[(row_ - 1) * kColumns + (column_ - 1)] =
      Cell{code, static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_)};
  ++version_;
  ++column_;
}

void Console::WriteItem(std::string_view text) {
  // A text of 256 or more never fits behind column 1, so the fit test alone covers that case.
  if (column_ != 1) {
    const int left = std::max(0, kPendingColumn - column_);
    if (text.size() > static_cast<size_t>(left)) EndLine();
  }
  for (char ch : text) PutChar(static_cast<uint8_t>(ch));
}

void Console::PrintText(std::string_view text, LineEnd ending) {
  WriteItem(text);
  if (ending == LineEnd::kEnd) EndLine();
}

void Console::PrintNumber(int32_t value) {
  WriteItem(NumberText(value) + ' ');
}

void Console::TabTo(int column) {
  const int target = column < 1 ? 0 : (column - 1) % kColumns;
  int current = column_ - 1;
  if (current > target) {
    EndLine();
    current = 0;
  }
  for (; current < target; ++current) PutChar(' ');
}

std::vector<std::string> BreakBetweenWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    if (text.front() == ' ') text.remove_prefix(1);
  }
  lines.emplace_back(text);
  return lines;
}

std::string ProgramLines(std::string_view program, std::string_view text) {
  std::string prefix = std::string(program) + ": ";
  std::string lines;
  for (const std::string& line : BreakBetweenWords(text, Console::kColumns - prefix.size())) {
    lines += prefix + line + "\n";
    prefix.assign(prefix.size(), ' ');
  }
  return lines;
}

std::string NumberText(int32_t value) {
  // Through 64 bits so that the magnitude of the lowest value is representable.
  const int64_t wide = value;
  std::string text = wide < 0 ? "-" : " ";
  text += std::to_string(wide < 0 ? -wide : wide);
  return text;
}

std::string ConsoleText(const Console& console) {
  // Codes 0 and 255 show as blanks too, so they are written and trimmed like code 32.
  const auto isBlank = [](uint8_t code) { return code == ' ' || code == 0 || code == 255; };
  std::string text;
  std::string emptyRows;
  for (int row = 1; row <= Console::kRows; ++row) {
    int last = Console::kColumns;
    while (last >= 1 && isBlank(console.At(row, last).code)) --last;
    if (last == 0) {
      emptyRows += '\n';
      continue;
    }
    text += emptyRows;
    emptyRows.clear();
    for (int column = 1; column <= last; ++column) {
      const uint8_t code = console.At(row, column).code;
      text += isBlank(code) ? std::string(" ") : Cp437ToUtf8(code);
    }
    text += '\n';
  }
  return text;
}

}  // namespace torven::display
