/*
 * Turns the palette-indexed graphics screen into terminal escape sequences. Fit sizes the cell
 * grid and marks its cells unknown; Encode maps the palette to colour keys of the terminal's
 * depth, samples the pixels behind each cell, compares the packed pair with sent_ and appends text
 * only where they differ. Because sent_ stands for what the terminal shows, each Encode output
 * must reach the terminal in order, and Invalidate is needed once anything else has drawn over the
 * picture. Before the first Fit the grid is empty and Encode appends nothing.
 */
#include "display/terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace torven::display {
namespace {

// Cannot collide with real data: a colour key has at most 24 bits, so neither a key nor a packed
// pair has all 64 bits set.
constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// A tie keeps the lower level: 115 lies 20 from both 95 and 135 and gives index 1.
int NearestCubeLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

void AppendNumber(std::string& out, int value) {
  // Room for the longest int, 11 characters with its sign, so the conversion cannot fail.
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

// The SGR parameters of colour `key` as foreground (`base` 30) or background (`base` 40).
void AppendColour(std::string& out, uint32_t key, ColourDepth depth, int base) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      AppendNumber(out, base + 8);
      out += ";2;";
      AppendNumber(out, static_cast<int>(key >> 16));
      out += ';';
      AppendNumber(out, static_cast<int>((key >> 8) & 255));
      out += ';';
      AppendNumber(out, static_cast<int>(key & 255));
      return;
    case ColourDepth::k256:
      AppendNumber(out, base + 8);
      out += ";5;";
      AppendNumber(out, static_cast<int>(key));
      return;
    case ColourDepth::k16:
    case ColourDepth::k8:
      // Bright colours have their own SGR range 60 higher: key 12 as foreground is 30 + 60 + 12 -
      // 8 = 94.
      AppendNumber(out, key < 8 ? base + static_cast<int>(key) : base + 60 + int(key) - 8);
      return;
  }
}

// The palette as colour keys of the depth: 24-bit RGB or a colour number.
std::array<uint32_t, 256> PaletteKeys(const Graphics& graphics, ColourDepth depth) {
  // Built once per picture, so the nearest-colour search runs 256 times and not once per pixel.
  std::array<uint32_t, 256> keys{};
  for (int i = 0; i < 256; ++i) {
    const Rgb& colour = graphics.Palette()[i];
    uint8_t r = EightBit(colour.red), g = EightBit(colour.green), b = EightBit(colour.blue);
    switch (depth) {
      case ColourDepth::kTrueColour:
        keys[i] = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        break;
      case ColourDepth::k256:
        keys[i] = static_cast<uint32_t>(Nearest256(r, g, b));
        break;
      case ColourDepth::k16:
        keys[i] = static_cast<uint32_t>(NearestBasic(r, g, b, 16));
        break;
      case ColourDepth::k8:
        keys[i] = static_cast<uint32_t>(NearestBasic(r, g, b, 8));
        break;
    }
  }
  return keys;
}

}  // namespace

int Nearest256(uint8_t red, uint8_t green, uint8_t blue) {
  int r = NearestCubeLevel(red), g = NearestCubeLevel(green), b = NearestCubeLevel(blue);
  int cubeDistance = Distance(red, green, blue, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // Subtracting 3 before the division rounds to the nearest ramp step: an average of 128 gives 125
  // / 10 = 12, level 128. The clamp keeps the index within 0 to 23.
  int grey = std::clamp((red + green + blue) / 3 - 3, 0, 239) / 10;  // 8, 18, ..., 238
  int level = 8 + 10 * grey;
  // On a tie the cube wins, so black stays 16. Grey 128 is 147 from the cube's 135 but 0 from the
  // ramp, and becomes 244.
  if (Distance(red, green, blue, level, level, level) < cubeDistance) return 232 + grey;
  return 16 + 36 * r + 6 * g + b;
}

int NearestBasic(uint8_t red, uint8_t green, uint8_t blue, int count) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < count; ++i) {
    // Terminal order: bit 0 red, bit 1 green, bit 2 blue, bit 3 bright; the usual VGA levels.
    int on = i & 8 ? 255 : 170;
    int off = i & 8 ? 85 : 0;
    int distance = Distance(red, green, blue, i & 1 ? on : off, i & 2 ? on : off, i & 4 ? on : off);
    // The strict comparison lets the lower number win a tie: (170, 85, 0) is 7225 from both colour
    // 1 and colour 3, and gives 1.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void PictureEncoder::Fit(int columns, int rows) {
  // A half-block pixel is about square, so the terminal offers columns x 2 rows square pixels.
  double scale = std::min(columns / double(Graphics::kWidth), 2.0 * rows / Graphics::kHeight);
  // A terminal of 160 x 25 allows scales 0.5 and 0.25; the smaller one makes the picture 80 x 25
  // cells. The lower bound keeps a tiny picture visible, yet drops to 0 for a zero size, because
  // clamp needs its bounds in order.
  columns_ = std::clamp(static_cast<int>(Graphics::kWidth * scale), columns > 0 ? 1 : 0, columns);
  rows_ = std::clamp(static_cast<int>(Graphics::kHeight / 2 * scale), rows > 0 ? 1 : 0, rows);
  sent_.assign(static_cast<size_t>(columns_) * rows_, kUnknown);
}

void PictureEncoder::Invalidate() {
  std::fill(sent_.begin(), sent_.end(), kUnknown);
}

void PictureEncoder::Encode(const Graphics& graphics, ColourDepth depth, bool utf8,
                            std::string& out) {
  std::array<uint32_t, 256> keys = PaletteKeys(graphics, depth);
  const size_t startSize = out.size();
  // No position or colour is assumed at the start, so the first changed cell sends both.
  int cursorRow = -1, cursorColumn = -1;
  uint64_t shownForeground = kUnknown, shownBackground = kUnknown;
  for (int row = 0; row < rows_; ++row) {
    int upperY = row * Graphics::kHeight / rows_;
    int lowerY = (2 * row + 1) * (Graphics::kHeight / 2) / rows_;
    for (int column = 0; column < columns_; ++column) {
      int x = column * Graphics::kWidth / columns_;
      uint32_t upper = keys[graphics.Pixel(x, upperY)];
      uint32_t lower = utf8 ? keys[graphics.Pixel(x, lowerY)] : upper;
      uint64_t cell = uint64_t{upper} << 32 | lower;
      uint64_t& sent = sent_[static_cast<size_t>(row) * columns_ + column];
      if (sent == cell) continue;
      sent = cell;
      // Printing a cell moves the cursor one to the right, so a run of changed neighbours needs
      // only one positioning sequence.
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[";
        AppendNumber(out, row + 1);
        out += ';';
        AppendNumber(out, column + 1);
        out += 'H';
      }
      // A blank shows only its background, so without UTF-8 the foreground is never sent.
      bool newForeground = utf8 && upper != shownForeground;
      bool newBackground = lower != shownBackground;
      if (newForeground || newBackground) {
        out += "\x1b[";
        if (newForeground) AppendColour(out, upper, depth, 30);
        if (newForeground && newBackground) out += ';';
        if (newBackground) AppendColour(out, lower, depth, 40);
        out += 'm';
        if (newForeground) shownForeground = upper;
        shownBackground = lower;
      }
      out += utf8 ? "\xe2\x96\x80" : " ";
      cursorRow = row;
      // After the last column the cursor waits to wrap; place it explicitly next time.
      cursorColumn = column + 1 < columns_ ? column + 1 : -1;
    }
  }
  if (out.size() != startSize) out += "\x1b[0m";
}

}  // namespace torven::display
