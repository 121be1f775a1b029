#include "terminal/detail/preview_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "display/console.h"
#include "display/graphics.h"
#include "terminal/detail/terminal_pixels.h"

namespace torven::terminal {
namespace {

constexpr int kScreenColumns = display::Console::kColumns;
constexpr int kScreenRows = display::Console::kRows;
// Less room than this shows nothing.
constexpr int kLeastColumns = 8;
constexpr int kLeastRows = 3;

constexpr const char* kUpperHalf = "\xe2\x96\x80";
// The room's text and blanks: grey on the black of the bands around the 80 x 25 screen, whatever
// the terminal's own colours.
constexpr std::string_view kRoomColours = "\x1b[0;37;40m";

using Rgb8 = std::array<int, 3>;

// The 16 terminal colours as their usual intensities, for the nearest one.
constexpr std::array<Rgb8, 16> kTerminalColours = {{{0, 0, 0},
                                                    {170, 0, 0},
                                                    {0, 170, 0},
                                                    {170, 85, 0},
                                                    {0, 0, 170},
                                                    {170, 0, 170},
                                                    {0, 170, 170},
                                                    {170, 170, 170},
                                                    {85, 85, 85},
                                                    {255, 85, 85},
                                                    {85, 255, 85},
                                                    {255, 255, 85},
                                                    {85, 85, 255},
                                                    {255, 85, 255},
                                                    {85, 255, 255},
                                                    {255, 255, 255}}};

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendDecimal(out, row);
  out += ';';
  AppendDecimal(out, column);
  out += 'H';
}

// The SGR parameters of `rgb` as a foreground (30s) or background (40s) at `depth`.
void AppendColour(std::string& out, const Rgb8& rgb, ColourDepth depth, bool background) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendDecimal(out, rgb[0]);
      out += ';';
      AppendDecimal(out, rgb[1]);
      out += ';';
      AppendDecimal(out, rgb[2]);
      return;
    case ColourDepth::k256: {
      const auto step = [](int value) { return (value * 5 + 127) / 255; };
      out += background ? "48;5;" : "38;5;";
      AppendDecimal(out, 16 + 36 * step(rgb[0]) + 6 * step(rgb[1]) + step(rgb[2]));
      return;
    }
    case ColourDepth::k16:
    case ColourDepth::k8: {
      const int count = depth == ColourDepth::k16 ? 16 : 8;
      int best = 0;
      long bestDistance = -1;
      for (int i = 0; i < count; ++i) {
        long distance = 0;
        for (int k = 0; k < 3; ++k) {
          const long d = rgb[k] - kTerminalColours[i][k];
          distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
          best = i;
          bestDistance = distance;
        }
      }
      AppendDecimal(out, (best < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + best % 8);
      return;
    }
  }
}

// The picture's geometry in frame pixels: drawn at `scale`, or every `step`th pixel.
struct Fitting {
  int scale = 1;
  int step = 1;
  int width = 0;   // in picture pixels (cell columns); 0 for no picture
  int height = 0;  // in picture pixels (half cells)
};

Fitting FitInto(int frameWidth, int frameHeight, int columns, int halfRows) {
  Fitting fit;
  fit.scale = std::min(columns / frameWidth, halfRows / frameHeight);
  if (fit.scale >= 1) {
    fit.width = frameWidth * fit.scale;
    fit.height = frameHeight * fit.scale;
    return fit;
  }
  fit.scale = 1;
  fit.step =
      std::max((frameWidth + columns - 1) / columns, (frameHeight + halfRows - 1) / halfRows);
  fit.width = (frameWidth + fit.step - 1) / fit.step;
  fit.height = (frameHeight + fit.step - 1) / fit.step;
  return fit;
}

// The text above the picture, and how the picture fits below it.
struct PreviewText {
  std::vector<std::string> lines;
  bool picture = false;  // the frame has pixels to show
  Fitting cells;         // in half-block cells, where there is no pixel picture
  int screenScale = 0;   // of a picture of real pixels; 0 for none
  int frameScale = 0;    // of the frame within that picture
};

void AppendLines(std::vector<std::string>& lines, std::string_view text, int columns) {
  for (std::string& line : display::BreakBetweenWords(text, static_cast<size_t>(columns)))
    lines.push_back(std::move(line));
}

// Job one: the frame's number, its verdict, then its fault or its size and scale, each broken
// between words to the area's width, and the fit of the picture in the rows left below them.
PreviewText LayOutText(const display::FramePreview& preview, const PreviewArea& area,
                       const PictureSetup& pixels) {
  PreviewText text;
  std::vector<std::string>& lines = text.lines;
  AppendLines(lines, "Frame " + std::to_string(preview.number), area.columns);
  AppendLines(lines, preview.verdict, area.columns);
  text.picture = preview.fault.empty() && preview.width > 0 && preview.height > 0;
  if (!preview.fault.empty()) {
    AppendLines(lines, preview.fault, area.columns);
  } else if (!text.picture) {
    AppendLines(lines, "no pixels", area.columns);
  } else {
    const std::vector<std::string> heading = lines;
    // The size line takes a row, or more where it breaks; the picture takes the rows left.
    for (size_t sizeRows = 1;;) {
      const int pictureRows = area.rows - static_cast<int>(heading.size() + sizeRows);
      if (pictureRows < 1) {
        text.screenScale = 0;  // no room for a picture below the text
        text.cells = {};
        break;
      }
      using display::Graphics;
      text.screenScale = 0;
      std::string size = std::to_string(preview.width) + " x " + std::to_string(preview.height);
      if (pixels.kind != PictureKind::kCells && preview.width <= Graphics::kWidth &&
          preview.height <= Graphics::kHeight) {
        // The screen's encoders at `screenScale`, the frame at `frameScale` within the screen.
        const int roomWidth = static_cast<int>(pixels.cellWidth * area.columns);
        const int roomHeight = static_cast<int>(pixels.cellHeight * pictureRows);
        text.screenScale = WholeScale(roomWidth, roomHeight);
        if (text.screenScale > 0) {
          text.frameScale =
              std::min({Graphics::kWidth / preview.width, Graphics::kHeight / preview.height,
                        std::max(1, roomWidth / (preview.width * text.screenScale)),
                        std::max(1, roomHeight / (preview.height * text.screenScale))});
          size += ", scale " + std::to_string(text.frameScale * text.screenScale);
        }
      }
      if (text.screenScale == 0) {
        Fitting& fit = text.cells;
        fit = FitInto(preview.width, preview.height, area.columns, 2 * pictureRows);
        size += fit.step > 1 ? ", scaled down to 1/" + std::to_string(fit.step)
                             : ", scale " + std::to_string(fit.scale);
      }
      lines = heading;
      AppendLines(lines, size, area.columns);
      if (lines.size() <= heading.size() + sizeRows) break;
      sizeRows = lines.size() - heading.size();
    }
  }
  lines.resize(std::min(lines.size(), static_cast<size_t>(area.rows)));
  return text;
}

// How large the picture of the largest frame that converts is in `area`: pixel pictures before
// cells, then their size.
std::pair<int, int> PictureSize(const PreviewArea& area, const PictureSetup& pixels) {
  display::FramePreview largest;
  largest.number = 99999;
  largest.verdict = "converts";
  largest.width = 99;
  largest.height = 99;
  const PreviewText text = LayOutText(largest, area, pixels);
  if (static_cast<int>(text.lines.size()) >= area.rows) return {0, 0};
  if (text.screenScale > 0) return {1, text.screenScale * text.frameScale * largest.width};
  return {0, text.cells.width};
}

// Job two: every row of the area below the text, the picture in half-block cells (the upper
// pixel as the glyph, the lower as its background) where there is one, else blanks.
void AppendHalfBlocks(std::string& out, const display::FramePreview& preview,
                      const PreviewText& text, const PreviewArea& area, ColourDepth depth,
                      bool utf8) {
  std::array<Rgb8, 256> colours{};
  for (size_t i = 0; i < colours.size() && 3 * i + 2 < preview.palette.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) colours[i][k] = EightBit(preview.palette[3 * i + k]);
  }
  const Fitting& fit = text.cells;
  const bool picture = text.picture && text.screenScale == 0;
  // The frame pixel under picture pixel (x, y); -1 outside the picture.
  const auto pixelAt = [&](int x, int y) {
    if (!picture || x >= fit.width || y >= fit.height) return -1;
    const int frameX = x / fit.scale * fit.step, frameY = y / fit.scale * fit.step;
    return int{preview.pixels[static_cast<size_t>(frameY) * static_cast<size_t>(preview.width) +
                              static_cast<size_t>(frameX)]};
  };
  const int textRows = static_cast<int>(text.lines.size());
  for (int row = textRows; row < area.rows; ++row) {
    MoveTo(out, area.row + row, area.column);
    const int top = 2 * (row - textRows);
    int shownTop = -2, shownBottom = -2;
    for (int column = 0; column < area.columns; ++column) {
      const int upper = pixelAt(column, top);
      const int lower = pixelAt(column, top + 1);
      const bool half = utf8 && upper >= 0 && upper != lower;
      const int background = utf8 ? (half ? lower : upper) : upper;
      if (background != shownBottom || (half && upper != shownTop)) {
        out += "\x1b[0;";
        if (background >= 0) {
          AppendColour(out, colours[static_cast<size_t>(background)], depth, true);
        } else {
          out += "40";  // the room's black
        }
        if (half) {
          out += ';';
          AppendColour(out, colours[static_cast<size_t>(upper)], depth, false);
        }
        out += 'm';
        shownBottom = background;
        shownTop = half ? upper : -2;
      }
      if (half) {
        out += kUpperHalf;
      } else {
        out += ' ';
      }
    }
  }
}

// Job three: the frame in real pixels below the text, scaled up in the top-left corner of a
// screen that the screen's own encoders send.
void AppendPixels(std::string& out, const display::FramePreview& preview, const PreviewText& text,
                  const PreviewArea& area, const PictureSetup& pixels, int kittyImage) {
  auto screen = std::make_unique<display::Graphics>();
  screen->EnterGraphicsMode();
  screen->SetPalette(preview.palette, 0, 255);
  const std::span<uint8_t> surface = screen->DrawingSurface();
  const auto width = static_cast<size_t>(preview.width);
  const int frameScale = text.frameScale;
  for (int y = 0; y < preview.height * frameScale; ++y) {
    for (int x = 0; x < preview.width * frameScale; ++x) {
      surface[static_cast<size_t>(y) * display::Graphics::kWidth + static_cast<size_t>(x)] =
          preview.pixels[static_cast<size_t>(y / frameScale) * width +
                         static_cast<size_t>(x / frameScale)];
    }
  }
  MoveTo(out, area.row + static_cast<int>(text.lines.size()), area.column);
  if (pixels.kind == PictureKind::kKitty) {
    EncodeKitty(*screen, text.screenScale, kittyImage, out);
  } else {
    EncodeSixel(*screen, text.screenScale, static_cast<int>(std::lround(pixels.cellHeight)), out);
  }
}

}  // namespace

PreviewArea PreviewAreaFor(int columns, int rows, const PictureSetup& pixels) {
  if (columns < kScreenColumns || rows < kScreenRows) return {};
  PreviewArea right{1, kScreenColumns + 2, columns - kScreenColumns - 1, rows - 1};
  PreviewArea below{kScreenRows + 2, 1, columns, rows - kScreenRows - 2};
  for (PreviewArea* area : {&right, &below}) {
    if (area->columns < kLeastColumns || area->rows < kLeastRows) *area = {};
  }
  if (right.Empty() || below.Empty()) return right.Empty() ? below : right;
  // The room that shows the larger picture; the right where they are alike, so that one row or
  // column more or less moves the preview only for a larger picture.
  const auto rightSize = PictureSize(right, pixels), belowSize = PictureSize(below, pixels);
  if (rightSize != belowSize) return belowSize > rightSize ? below : right;
  if (rightSize.second > 0) return right;
  // Room for text alone either way: the larger.
  return below.columns * below.rows > right.columns * right.rows ? below : right;
}

std::string BlankArea(const PreviewArea& area, bool kitty) {
  std::string out = "\0337" + std::string(kRoomColours);
  if (kitty) DeleteKittyImages(out);
  for (int row = 0; row < area.rows; ++row) {
    MoveTo(out, area.row + row, area.column);
    out.append(static_cast<size_t>(area.columns), ' ');
  }
  return out + "\0338";
}

std::string PreviewCells(const display::FramePreview& preview, const PreviewArea& area,
                         ColourDepth depth, bool utf8, const PictureSetup& pixels, int kittyImage) {
  const PreviewText text = LayOutText(preview, area, pixels);
  std::string out = "\0337";
  for (size_t row = 0; row < text.lines.size(); ++row) {
    MoveTo(out, area.row + static_cast<int>(row), area.column);
    out += kRoomColours;
    // Every line is cut to the area: nothing is written outside it.
    const std::string& line = text.lines[row];
    const size_t width = static_cast<size_t>(area.columns);
    out.append(line, 0, width);
    out.append(width - std::min(width, line.size()), ' ');
  }
  AppendHalfBlocks(out, preview, text, area, depth, utf8);
  if (text.screenScale > 0) {
    AppendPixels(out, preview, text, area, pixels, kittyImage);
  } else if (pixels.kind == PictureKind::kKitty) {
    DeleteKittyImages(out);  // a picture of the frame before would stay over the cells
  }
  return out + "\x1b[0m\0338";
}

}  // namespace torven::terminal
