// The demo file, the generated files and the demo palette: pictures drawn in code.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "waxgen/layout.h"
#include "waxgen/wax_builder.h"

namespace torven::waxgen {
namespace {

// Palette indices of the demo palette: 16 basic colours, a 6 x 6 x 6 cube, 24 greys.
constexpr uint8_t kBlack = 0;
constexpr uint8_t kWhite = 15;
// Each component is 0 to 5, giving indices 16 to 231: Cube(5, 4, 3) is 16 + 180 + 24 + 3 = 223.
// The order must match the nested loops in DemoPalette.
uint8_t Cube(int r, int g, int b) {
  return static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
}
// Level 23 gives 255, the last index; level 24 would wrap to 0, the transparent colour.
uint8_t Grey(int level) {
  return static_cast<uint8_t>(232 + level);
}  // level 0 to 23

// A drawing surface that starts out wholly colour 0, which the pictures treat as transparent.
// Every shape ends in Set, which clips, so shapes may overlap the edges.
class Canvas {
 public:
  Canvas(int width, int height) {
    picture_.width = width;
    picture_.height = height;
    picture_.pixels.assign(static_cast<size_t>(width) * height, kBlack);
  }

  void Set(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    picture_.pixels[static_cast<size_t>(y) * picture_.width + x] = colour;
  }
  void FillRect(int x0, int y0, int width, int height, uint8_t colour) {
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) Set(x, y, colour);
    }
  }
  void FillCircle(int cx, int cy, int radius, uint8_t colour) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        // Compares squared distances to stay in integers. With radius 5 the offset (3, 4) is
        // drawn, as 25 <= 25, while (4, 4) is not, as 32 > 25; the disc is 2 * radius + 1 pixels
        // across.
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Set(x, y, colour);
      }
    }
  }
  // A line `thickness` pixels wide, stepped along its longer axis.
  void Line(int x0, int y0, int x1, int y1, int thickness, uint8_t colour) {
    // One stamp per pixel of the longer axis leaves no gaps: from (12, 15) to (5, 26) there are 11
    // steps and 12 stamps.
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      // A line whose ends coincide has no steps; it is drawn as a single stamp instead of dividing
      // by zero.
      double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
      int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
      int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
      // An odd thickness is centred on the point, while an even one extends further left and up: 3
      // covers x - 1 to x + 1, 2 covers x - 1 and x.
      FillRect(x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
    }
  }
  // Moves the picture out, so the canvas must not be drawn on afterwards.
  Picture Take() { return std::move(picture_); }

 private:
  Picture picture_;
};

// A walking figure in one of four poses: legs and arms swing from stride to stride.
Picture Walker(int pose) {
  static constexpr std::array<int, 4> kSwing = {-7, -3, 7, 3};
  // The pose must not be negative. A swing of at most 7 keeps the limbs within columns 4 to 20 of
  // the 24, and the feet, centred on row 46, end in the last row, 47.
  const int swing = kSwing[static_cast<size_t>(pose % 4)];
  Canvas canvas(24, 48);
  canvas.FillCircle(12, 6, 5, Cube(5, 4, 3));
  canvas.Line(12, 11, 12, 30, 3, Cube(0, 2, 5));
  canvas.Line(12, 15, 12 + swing, 26, 2, Cube(5, 4, 3));
  canvas.Line(12, 15, 12 - swing, 26, 2, Cube(5, 4, 3));
  canvas.Line(12, 30, 12 - swing, 46, 3, Cube(1, 1, 3));
  canvas.Line(12, 30, 12 + swing, 46, 3, Cube(1, 1, 3));
  return canvas.Take();
}

// Digits from a 3 x 5 font, each font pixel a `scale` x `scale` square, over a transparent ground.
Picture Digit(int digit, int scale, uint8_t colour) {
  // Each string holds five rows of three cells, top to bottom, so cell (row, column) is at row * 3
  // + column. The digit indexes this table unchecked and must be 0 to 9.
  static constexpr std::array<const char*, 10> kFont = {
      "111101101101111", "010110010010111", "111001111100111", "111001111001111",
      "101101111001001", "111100111001111", "111100111101111", "111001010010010",
      "111101111101111", "111101111001111"};
  Canvas canvas(3 * scale, 5 * scale);
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (kFont[static_cast<size_t>(digit)][row * 3 + column] == '1') {
        canvas.FillRect(column * scale, row * scale, scale, scale, colour);
      }
    }
  }
  return canvas.Take();
}

Picture Gradient(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    // Since x is below width, the level stays within 0 to 23: at width 64 the last column gives 63
    // * 24 / 64 = 23.
    for (int x = 0; x < width; ++x) canvas.Set(x, y, Grey(x * 24 / width));
  }
  return canvas.Take();
}

// Rings of colour around the centre; the corners stay transparent.
Picture Rings(int size) {
  Canvas canvas(size, size);
  const int centre = size / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The distance is cut to a whole number, which makes rings one pixel wide. Red falls and
      // blue rises outward: for size 99 the centre is 49, so d = 0 gives Cube(5, 0, 0) and d = 49
      // gives Cube(0, 1, 5). A size below 2 would make the centre 0 and divide by it.
      int d = static_cast<int>(std::hypot(x - centre, y - centre));
      if (d <= centre) canvas.Set(x, y, Cube(5 - d * 5 / centre, d % 6, d * 5 / centre));
    }
  }
  return canvas.Take();
}

Picture Checkerboard(int size, int square) {
  Canvas canvas(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The parity of the square's column plus its row picks the colour, so neighbours differ;
      // size 99 with squares of 11 makes a 9 x 9 board with dark corners.
      canvas.Set(x, y, ((x / square + y / square) % 2) != 0 ? kWhite : Cube(0, 0, 2));
    }
  }
  return canvas.Take();
}

Picture Stripes(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels with equal x + y share a band, giving diagonal stripes 5 pixels wide with
      // transparent ones between. Green steps up every 20 columns, through all six levels at width
      // 120.
      if (((x + y) / 5) % 2 == 0) canvas.Set(x, y, Cube(5, (x / 20) % 6, 0));
    }
  }
  return canvas.Take();
}

// A deterministic generator, good enough for varied pictures.
class Random {
 public:
  // A SplitMix64 generator: the state advances by a fixed odd constant and Next scrambles a copy
  // of it. Unsigned arithmetic wraps by definition, so a seed gives the same numbers on every
  // platform.
  explicit Random(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint32_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
  }
  // Gives 0 to limit - 1; the limit must be positive, since 0 would divide by zero.
  int Below(int limit) { return static_cast<int>(Next() % static_cast<uint32_t>(limit)); }

 private:
  uint64_t state_;
};

// Draws width, height, base colour and kind in that order, then any noise. Adding or reordering a
// draw changes this picture and those that follow for the same seed. The base is never 0, so
// stripes and discs stay visible.
Picture RandomPicture(Random& random, int maxSize) {
  const int width = 1 + random.Below(maxSize);
  const int height = 1 + random.Below(maxSize);
  const uint8_t base = static_cast<uint8_t>(1 + random.Below(255));
  const int kind = random.Below(4);
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      switch (kind) {
        case 0:  // gradient
          // The sum wraps at 256, so a gradient may pass through transparent colour 0: base 250
          // reaches it where x + y is 6.
          canvas.Set(x, y, static_cast<uint8_t>(base + x + y));
          break;
        case 1:  // stripes with transparent gaps
          if ((x / 3) % 2 == 0) canvas.Set(x, y, base);
          break;
        case 2:  // noise, a third of it transparent
          // The colour is drawn only for pixels that are kept, so the number of draws varies with
          // the outcome.
          if (random.Below(3) != 0) canvas.Set(x, y, static_cast<uint8_t>(random.Next()));
          break;
        default:  // a disc
          // Doubled coordinates avoid halves when a side is odd. The radius is half the square
          // root of width * height: 5 for 10 x 10, and 10 for 40 x 10, where the top and bottom
          // are cut off.
          if ((2 * x - width) * (2 * x - width) + (2 * y - height) * (2 * y - height) <=
              width * height) {
            canvas.Set(x, y, base);
          }
          break;
      }
    }
  }
  return canvas.Take();
}

}  // namespace

// Returns 768 bytes, three per colour with components 0 to 63: 16 basic colours, 216 cube colours
// and 24 greys. The order of the three parts is what Cube and Grey compute their indices from.
std::vector<uint8_t> DemoPalette() {
  std::vector<uint8_t> palette;
  static constexpr std::array<std::array<uint8_t, 3>, 16> kBasic = {{{0, 0, 0},
                                                                     {0, 0, 42},
                                                                     {0, 42, 0},
                                                                     {0, 42, 42},
                                                                     {42, 0, 0},
                                                                     {42, 0, 42},
                                                                     {42, 21, 0},
                                                                     {42, 42, 42},
                                                                     {21, 21, 21},
                                                                     {21, 21, 63},
                                                                     {21, 63, 21},
                                                                     {21, 63, 63},
                                                                     {63, 21, 21},
                                                                     {63, 21, 63},
                                                                     {63, 63, 21},
                                                                     {63, 63, 63}}};
  for (const auto& colour : kBasic) palette.insert(palette.end(), colour.begin(), colour.end());
  static constexpr std::array<uint8_t, 6> kLevels = {0, 12, 25, 38, 51, 63};
  for (uint8_t r : kLevels) {
    for (uint8_t g : kLevels) {
      // Blue varies fastest and red slowest, matching the factors 1, 6 and 36 in Cube.
      for (uint8_t b : kLevels) palette.insert(palette.end(), {r, g, b});
    }
  }
  for (int level = 0; level < 24; ++level) {
    // Spreads the greys from 2 at level 0 to 2 + 61 = 63 at level 23.
    auto grey = static_cast<uint8_t>(2 + level * 61 / 23);
    palette.insert(palette.end(), {grey, grey, grey});
  }
  return palette;
}

// Builds the frames first, then sequences that name frames by index and actions that name
// sequences by index. Inserting or removing a frame shifts all later indices, so the sequences and
// the shareCellOf values must change with it.
WaxDescription DemoWax() {
  WaxDescription demo;
  auto& frames = demo.frames;
  for (int pose = 0; pose < 4; ++pose) {  // frames 0-3
    frames.push_back(Frame(Walker(pose), pose % 2 == 0 ? CellCoding::kCoded : CellCoding::kPlain));
  }
  for (int digit = 0; digit < 10; ++digit) {  // frames 4-13
    frames.push_back(Frame(Digit(digit, 5, Cube(digit % 6, 5, 5 - digit % 6)),
                           digit % 2 == 0 ? CellCoding::kPlain : CellCoding::kCoded));
  }
  Canvas circle(33, 33);  // frame 14
  circle.FillCircle(16, 16, 16, Cube(5, 0, 0));
  frames.push_back(Frame(circle.Take(), CellCoding::kCoded));
  Canvas square(40, 40);  // frame 15
  square.FillRect(0, 0, 40, 40, Cube(0, 5, 0));
  // Colour 0 cuts a transparent hole, leaving a green border 4 pixels wide.
  square.FillRect(4, 4, 32, 32, kBlack);
  frames.push_back(Frame(square.Take(), CellCoding::kPlain));
  Canvas triangle(49, 43);  // frame 16
  // The half width grows from 0 in the top row to 42 * 24 / 42 = 24 in the bottom one, where the
  // row starts at x = 0 and fills all 49 columns.
  for (int y = 0; y < 43; ++y) triangle.FillRect(24 - y * 24 / 42, y, 1 + 2 * (y * 24 / 42), 1, 14);
  frames.push_back(Frame(triangle.Take(), CellCoding::kCoded));
  Canvas diamond(21, 21);  // frame 17
  for (int y = 0; y < 21; ++y) {
    // The half width is 0 at the top and bottom rows and 10 in the middle, where the row is 21
    // pixels wide.
    int half = 10 - std::abs(10 - y);
    diamond.FillRect(10 - half, y, 2 * half + 1, 1, Cube(5, 0, 5));
  }
  frames.push_back(Frame(diamond.Take(), CellCoding::kPlain));
  frames.push_back(Frame(Gradient(64, 32), CellCoding::kPlain));      // 18
  frames.push_back(Frame(Rings(99), CellCoding::kCoded));             // 19: largest accepted
  frames.push_back(Frame(Checkerboard(99, 11), CellCoding::kPlain));  // 20
  frames.push_back(Frame(Stripes(120, 40), CellCoding::kCoded));      // 21: too wide
  frames.push_back(Frame(Gradient(30, 100), CellCoding::kPlain));     // 22: too tall
  // Has no picture of its own; shareCellOf points it at frame 0, the first walker. The next frame
  // does the same with frame 11, the digit 7.
  WaxFrame flaggedWalker = Frame({}, CellCoding::kCoded, 1);          // 23: positive FMEID1
  flaggedWalker.shareCellOf = 0;
  frames.push_back(flaggedWalker);
  WaxFrame flaggedDigit = Frame({}, CellCoding::kPlain, 1);  // 24: positive FMEID1
  flaggedDigit.shareCellOf = 11;
  frames.push_back(flaggedDigit);
  Canvas dot(1, 1);  // 25
  dot.Set(0, 0, kWhite);
  frames.push_back(Frame(dot.Take(), CellCoding::kPlain));
  Canvas dash(3, 1);  // 26
  dash.FillRect(0, 0, 3, 1, Cube(5, 5, 0));
  frames.push_back(Frame(dash.Take(), CellCoding::kCoded));
  // Runs after the last push_back so that every frame, the flagged ones included, gets its own
  // index.
  for (int f = 0; f < static_cast<int>(frames.size()); ++f)
    frames[static_cast<size_t>(f)].fmeId2 = f;

  demo.sequences = {
      {0, 1, 2, 3},                                      // walk
      {4, 5, 6, 7, 8, 9, 10, 11, 12, 13},                // digits
      {14, 15, -1, -1, 16, 17, -1, -1, -1, -1, 25, 26},  // shapes, with empty slots
      {18, 19, 20, 21, 22},                              // large pictures
      {23, 24, 0},                                       // flagged frames, then the walk again
  };
  // Entries are indices into the sequences above, with -1 for an empty slot; the first action
  // repeats the walk eight times.
  demo.actions = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 1},
      {2, 3, 1},
      {4, -1, 2},
  };
  return demo;
}

// Checks its arguments and the room for the tables before drawing anything. Each frame then lands
// in exactly one sequence and each sequence in exactly one action, in ascending order.
WaxDescription GeneratedWax(int frameCount, int maxSize, uint32_t seed) {
  if (frameCount < 0) throw std::invalid_argument("a frame count cannot be negative");
  if (maxSize < 1 || maxSize > 128) {
    throw std::invalid_argument("the largest size must be 1 to 128, not " +
                                std::to_string(maxSize));
  }
  // Both divisions round up, so a partly filled table still counts as one; no frames give no
  // sequences and no actions.
  const int sequenceCount = (frameCount + layout::kSlots - 1) / layout::kSlots;
  const int actionCount = (sequenceCount + layout::kSlots - 1) / layout::kSlots;
  if (actionCount > layout::kSlots ||
      layout::TablesEnd(actionCount, sequenceCount) > layout::kWalkedBytes) {
    throw std::invalid_argument(std::to_string(frameCount) +
                                " frames need more tables than fit in the first " +
                                std::to_string(layout::kWalkedBytes) + " bytes");
  }

  Random random(seed);
  WaxDescription description;
  for (int f = 0; f < frameCount; ++f) {
    WaxFrame frame = Frame(RandomPicture(random, maxSize),
                           random.Below(2) == 0 ? CellCoding::kPlain : CellCoding::kCoded);
    frame.fmeId2 = f;
    description.frames.push_back(std::move(frame));
  }
  for (int s = 0; s < sequenceCount; ++s) {
    std::vector<int> sequence;
    // The minimum ends the last sequence at the final frame, so it may be shorter than the others;
    // the actions below are cut the same way.
    for (int f = s * layout::kSlots; f < std::min(frameCount, (s + 1) * layout::kSlots); ++f) {
      sequence.push_back(f);
    }
    description.sequences.push_back(std::move(sequence));
  }
  for (int a = 0; a < actionCount; ++a) {
    std::vector<int> action;
    for (int s = a * layout::kSlots; s < std::min(sequenceCount, (a + 1) * layout::kSlots); ++s) {
      action.push_back(s);
    }
    description.actions.push_back(std::move(action));
  }
  return description;
}

}  // namespace torven::waxgen
