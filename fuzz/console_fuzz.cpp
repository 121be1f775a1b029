// Fuzz target: the text console under any sequence of print items and cursor moves. After every
// item the cursor must stand on the screen (row 1 to 25, column 1 to 81, 81 being the pending
// column) and every cell must hold a colour pair the input chose (or the console's own 7 on 0).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "display/console.h"

namespace {

using torven::display::Console;

// Reads the input as a stream of choices; past its end every choice is 0.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  int32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  std::string_view Text(size_t length) {
    length = std::min(length, size_ - std::min(position_, size_));
    std::string_view text(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The colours the input has set so far, one bit a colour; the console starts with 7 on 0.
struct ColoursSet {
  uint32_t foregrounds = 1u << 7;
  uint32_t backgrounds = 1u << 0;
};

void CheckConsole(const Console& console, const ColoursSet& set) {
  Require(console.CursorRow() >= 1 && console.CursorRow() <= Console::kRows,
          "the cursor row left 1 to 25");
  Require(console.CursorColumn() >= 1 && console.CursorColumn() <= Console::kColumns + 1,
          "the cursor column left 1 to 81");
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) {
      const torven::display::Cell& cell = console.At(row, column);
      Require(cell.foreground < 16 && cell.background < 8 &&
                  (set.foregrounds >> cell.foreground & 1) != 0 &&
                  (set.backgrounds >> cell.background & 1) != 0,
              "a cell holds a colour the input never set");
    }
  }
}

// An argument that is sometimes left out.
std::optional<int> Maybe(Choices& choices, int value) {
  if (choices.Byte() % 4 == 0) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Choices choices(data, size);
  Console console;
  ColoursSet set;
  for (int item = 0; item < 400 && !choices.Done(); ++item) {
    switch (choices.Byte() % 7) {
      case 0: {
        // Long texts reach the 256-character rule and wrap over several rows.
        size_t length = choices.Byte();
        if (length >= 0xF0) length = (length - 0xF0) * 64 + choices.Byte();
        const auto ending =
            choices.Byte() % 2 ? torven::display::LineEnd::kEnd : torven::display::LineEnd::kStay;
        console.PrintText(choices.Text(length), ending);
        break;
      }
      case 1:
        console.PrintNumber(choices.Word());
        break;
      case 2:
        console.TabTo(choices.Byte() % 82);
        break;
      case 3:
        // Columns far outside 1 to 80, down to the extremes of the type.
        console.TabTo(choices.Word());
        break;
      case 4: {
        std::optional<int> row = Maybe(choices, choices.Byte() % Console::kRows + 1);
        std::optional<int> column = Maybe(choices, choices.Byte() % Console::kColumns + 1);
        console.SetCursor(row, column);
        break;
      }
      case 5: {
        std::optional<int> foreground = Maybe(choices, choices.Byte() % 16);
        std::optional<int> background = Maybe(choices, choices.Byte() % 8);
        console.SetColour(foreground, background);
        if (foreground) set.foregrounds |= 1u << *foreground;
        if (background) set.backgrounds |= 1u << *background;
        break;
      }
      default:
        console.ClearScreen();
        break;
    }
    CheckConsole(console, set);
  }
  (void)torven::display::ConsoleText(console);
  return 0;
}
