#include "terminal/detail/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <span>
#include <string_view>

#include "display/font.h"

namespace torven::terminal {
namespace {

constexpr int kW = display::Graphics::kWidth;
constexpr int kH = display::Graphics::kHeight;

// What libchafa takes to make a picture, measured: a fixed part and a part for each cell.
constexpr size_t kChafaBytes = size_t{1} << 20;
constexpr size_t kChafaBytesPerCell = 1024;
// What the other threads may take meanwhile, with room to spare: the workers' buffers are a few
// MB together.
constexpr size_t kSpareBytes = size_t{64} << 20;

constexpr std::string_view kReset = "\x1b[0m";

// Fewer blanks than this between two cells for libchafa are made with them, in one run.
constexpr int kShortestBlankRun = 4;
// The narrowest piece of such a run that libchafa is given, where the row has room.
constexpr int kLeastPiece = 8;

// libchafa cannot fail: where it gets no memory it ends the process. So it is asked for a picture
// only while memory is plenty: what the picture takes, and what the other threads may take
// meanwhile, is asked for first and given back at once, and a picture that would not get it is
// refused here, before libchafa is asked for it.
void EnsureRoomForChafa(int cells) {
  void* volatile room =
      std::malloc(kSpareBytes + kChafaBytes + static_cast<size_t>(cells) * kChafaBytesPerCell);
  if (room == nullptr) throw std::bad_alloc();
  std::free(room);
}

ChafaCanvasMode CanvasMode(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case ColourDepth::k256:
      // The cube and the grey ramp only: the first 16 colours differ from terminal to terminal.
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case ColourDepth::k16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case ColourDepth::k8:
      break;
  }
  return CHAFA_CANVAS_MODE_INDEXED_8;
}

uint32_t PackedRgb(const display::Graphics& graphics, int colour) {
  const display::Rgb& rgb = graphics.Palette()[colour & 255];
  return uint32_t{EightBit(rgb.red)} << 16 | uint32_t{EightBit(rgb.green)} << 8 |
         EightBit(rgb.blue);
}

// True when the screen still shows `text` as DrawText drew it, wholly on the screen.
bool StillShown(const display::Graphics& graphics, const display::DrawnText& text) {
  const int64_t right = int64_t{text.x} + int64_t(text.text.size()) * display::kGlyphWidth - 1;
  if (text.text.empty() || text.x < 0 || text.y < 0 || right >= kW ||
      text.y + display::kGlyphHeight > kH)
    return false;
  for (size_t i = 0; i < text.text.size(); ++i) {
    const auto& glyph = display::Glyph(static_cast<uint8_t>(text.text[i]));
    const int left = text.x + static_cast<int>(i) * display::kGlyphWidth;
    for (int row = 0; row < display::kGlyphHeight; ++row) {
      for (int bit = 0; bit < display::kGlyphWidth; ++bit) {
        const int want = (glyph[row] & (0x80 >> bit)) ? text.foreground : text.background;
        if (graphics.Pixel(left + bit, text.y + row) != (want & 255)) return false;
      }
    }
  }
  return true;
}

// The colour of the `width` x `height` pixels from (`left`, `top`), or -1 when they are not of one.
int OneColour(std::span<const uint8_t> pixels, int left, int top, int width, int height) {
  const uint8_t colour = pixels[static_cast<size_t>(top) * kW + static_cast<size_t>(left)];
  for (int y = top; y < top + height; ++y) {
    const auto row = pixels.subspan(static_cast<size_t>(y) * kW + static_cast<size_t>(left),
                                    static_cast<size_t>(width));
    if (std::find_if(row.begin(), row.end(), [&](uint8_t p) { return p != colour; }) != row.end())
      return -1;
  }
  return colour;
}

// A canvas of two blanks, for BlankCell.
ChafaCanvas* NewBlankCanvas(ChafaCanvasMode mode) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, 2, 1);
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  return canvas;
}

// The colour's cell as libchafa prints it on `canvas` (NewBlankCanvas's) in a row of that
// colour, where it sets the background: its attributes and a blank.
std::string BlankCell(ChafaCanvas* canvas, ChafaTermInfo* termInfo, uint32_t colour) {
  const uint8_t pixel[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, pixel, 1, 1, 3);
  GString* printed = chafa_canvas_print(canvas, termInfo);
  const std::string cells(printed->str, printed->len);
  g_string_free(printed, TRUE);
  // The first cell of a row may be printed otherwise (in inverse video): the second is taken.
  const size_t first = cells.find(' '), second = cells.rfind(' ');
  if (first == std::string::npos) return " ";
  return first == second ? cells.substr(0, first + 1) : cells.substr(first + 1, second - first);
}

// Appends `cells`, printed by libchafa from the terminal's plain attributes, to `line`, which
// they must then be in, with one reset between the two.
void Join(std::string& line, std::string_view cells) {
  const bool plain = line.ends_with(kReset);
  if (cells.starts_with(kReset)) {
    if (plain) cells.remove_prefix(kReset.size());
  } else if (!plain) {
    line += kReset;
  }
  line += cells;
}

}  // namespace

std::string ColouredBlank(const display::Graphics& graphics, int colour, ColourDepth depth) {
  EnsureRoomForChafa(1);
  ChafaTermInfo* termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  ChafaCanvas* canvas = NewBlankCanvas(CanvasMode(depth));
  std::string cell = BlankCell(canvas, termInfo, PackedRgb(graphics, colour));
  chafa_canvas_unref(canvas);
  chafa_term_info_unref(termInfo);
  return cell;
}

std::string BlackTerminal(const display::Graphics& graphics, ColourDepth depth, int columns,
                          int rows, bool lastCell) {
  const std::string colouredBlank = ColouredBlank(graphics, 0, depth);
  std::string screen;
  for (int row = 1; row <= rows; ++row) {
    const int blanks = row == rows && !lastCell ? columns - 1 : columns;
    if (blanks <= 0) continue;
    screen += "\x1b[";
    AppendDecimal(screen, row);
    screen += ";1H";
    screen += colouredBlank;
    screen.append(static_cast<size_t>(blanks - 1), ' ');
  }
  return screen + "\x1b[0m\x1b[H";
}

void AppendDecimal(std::string& out, int value) {
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

struct PictureEncoder::Canvas {
  ~Canvas() {
    for (ChafaCanvas* canvas : pieces) {
      if (canvas != nullptr) chafa_canvas_unref(canvas);
    }
    for (ChafaCanvas* canvas : {whole, blank}) {
      if (canvas != nullptr) chafa_canvas_unref(canvas);
    }
    if (config != nullptr) chafa_canvas_config_unref(config);
    if (termInfo != nullptr) chafa_term_info_unref(termInfo);
  }
  // A canvas of `columns` x `rows` cells in `made`, made the first time it is asked for.
  ChafaCanvas* Sized(ChafaCanvas*& made, int columns, int rows) {
    if (made == nullptr) {
      chafa_canvas_config_set_geometry(config, columns, rows);
      made = chafa_canvas_new(config);
    }
    return made;
  }

  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* whole = nullptr;  // the whole picture, where cells do not fall on whole pixels
  std::array<ChafaCanvas*, 10> pieces{};   // of 2 to the power of their index cells in a row
  ChafaCanvas* blank = nullptr;            // for the blanks
  std::map<uint32_t, std::string> blanks;  // by colour: its ColouredBlank
  ChafaTermInfo* termInfo = nullptr;
  ColourDepth depth = ColourDepth::k8;
  bool utf8 = false;
};

// The caption in cells too coarse for its glyphs: its cells in the background colour, the text
// itself in the row of the glyphs' middle.
struct PictureEncoder::Caption {
  bool Covers(int row, int column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
  // Into `canvas`, whose top left cell is (`firstRow`, `firstColumn`) of the picture.
  void Write(ChafaCanvas* canvas, int firstRow, int firstColumn, int columns, int rows) const {
    for (int row = std::max(top, firstRow); row <= std::min(bottom, firstRow + rows - 1); ++row) {
      for (int column = std::max(left, firstColumn);
           column <= std::min(right, firstColumn + columns - 1); ++column) {
        const auto i = static_cast<size_t>(column - left);
        const char glyph = row == middle && i < text.size() ? text[i] : ' ';
        const bool printable = glyph > ' ' && glyph < 127;
        chafa_canvas_set_char_at(canvas, column - firstColumn, row - firstRow,
                                 printable ? glyph : ' ');
        chafa_canvas_set_colors_at(canvas, column - firstColumn, row - firstRow, foreground,
                                   background);
      }
    }
  }

  int top = 0, bottom = -1, left = 0, right = -1, middle = 0;  // none
  std::string_view text;
  int foreground = 0, background = 0;
};

PictureEncoder::Caption PictureEncoder::CaptionOf(const display::Graphics& graphics) const {
  Caption caption;
  const display::DrawnText& text = graphics.LastText();
  if (columns_ >= kW || !StillShown(graphics, text)) return caption;
  const int length = static_cast<int>(text.text.size());
  caption.top = text.y * rows_ / kH;
  caption.bottom = (text.y + display::kGlyphHeight - 1) * rows_ / kH;
  caption.left = text.x * columns_ / kW;
  caption.right = (text.x + length * display::kGlyphWidth - 1) * columns_ / kW;
  caption.middle = (text.y + display::kGlyphHeight / 2) * rows_ / kH;
  caption.text = text.text;
  caption.foreground = static_cast<int>(PackedRgb(graphics, text.foreground));
  caption.background = static_cast<int>(PackedRgb(graphics, text.background));
  return caption;
}

PictureEncoder::PictureEncoder() {
  // One thread makes each picture: libchafa's own pool would compete with the conversion for the
  // processors, and where threads are scarce it cannot start and then waits for ever.
  chafa_set_n_threads(1);
}
PictureEncoder::~PictureEncoder() = default;

void PictureEncoder::Fit(int columns, int rows) {
  // A cell is about twice as high as wide: the terminal offers columns x 2 rows square units.
  // More cells than the screen's pixels (a pixel a column, two a row) show nothing more, and
  // libchafa's memory grows with them: a larger terminal gets the picture at that size.
  double scale = std::min({columns / double(kW), 2.0 * rows / kH, 1.0});
  columns_ = std::clamp(static_cast<int>(kW * scale), columns > 0 ? 1 : 0, columns);
  rows_ = std::clamp(static_cast<int>(kH / 2 * scale), rows > 0 ? 1 : 0, rows);
  canvas_.reset();
  sent_.assign(static_cast<size_t>(rows_), std::string());
}

void PictureEncoder::Invalidate() {
  std::fill(sent_.begin(), sent_.end(), std::string());
}

void PictureEncoder::Prepare(ColourDepth depth, bool utf8) {
  if (canvas_ && canvas_->depth == depth && canvas_->utf8 == utf8) return;
  canvas_ = std::make_unique<Canvas>();
  canvas_->depth = depth;
  canvas_->utf8 = utf8;
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, CanvasMode(depth));
  // The palette's colours as they are: no contrast boost, no dithering.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(config, 0.2f);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, utf8 ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                   CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE)
                    : CHAFA_SYMBOL_TAG_SPACE);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  canvas_->config = config;
  // The plain ECMA-48 forms, whatever TERM says: curses has checked that the terminal has them.
  canvas_->termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::fill(sent_.begin(), sent_.end(), std::string());
}

const std::string& PictureEncoder::Blank(const display::Graphics& graphics, int colour) {
  const uint32_t rgb = PackedRgb(graphics, colour);
  auto blank = canvas_->blanks.find(rgb);
  if (blank == canvas_->blanks.end()) {
    if (canvas_->blank == nullptr) canvas_->blank = NewBlankCanvas(CanvasMode(canvas_->depth));
    blank = canvas_->blanks.emplace(rgb, BlankCell(canvas_->blank, canvas_->termInfo, rgb)).first;
  }
  return blank->second;
}

// Sends `line` as row `row` (from 0), unless the terminal shows it already.
void PictureEncoder::SendRow(int row, std::string_view line, std::string& out) {
  std::string& sent = sent_[static_cast<size_t>(row)];
  if (sent == line) return;
  sent.assign(line);
  out += "\x1b[";
  AppendDecimal(out, row + 1);
  out += ";1H";
  out += line;
}

// A screen of one colour (the blank screen at the switch to graphics) needs no symbols: rows of
// blanks in that colour, made without the cost of a whole libchafa picture.
bool PictureEncoder::EncodeUniform(const display::Graphics& graphics, ColourDepth depth,
                                   std::string& out) {
  const std::span<const uint8_t> pixels = graphics.Pixels();
  if (std::find_if(pixels.begin(), pixels.end(), [&](uint8_t p) { return p != pixels[0]; }) !=
      pixels.end())
    return false;
  std::string line = ColouredBlank(graphics, pixels[0], depth);
  line.append(static_cast<size_t>(columns_ - 1), ' ');
  line += "\x1b[0m";
  for (int row = 0; row < rows_; ++row) SendRow(row, line, out);
  return true;
}

void PictureEncoder::Encode(const display::Graphics& graphics, ColourDepth depth, bool utf8,
                            std::string& out) {
  if (columns_ <= 0 || rows_ <= 0) return;
  if (EncodeUniform(graphics, depth, out)) return;
  EnsureRoomForChafa(columns_ * rows_);
  Prepare(depth, utf8);
  for (int i = 0; i < 256; ++i) {
    const uint32_t rgb = PackedRgb(graphics, i);
    const uint8_t bytes[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb), 255};
    std::memcpy(&rgbaOf_[static_cast<size_t>(i)], bytes, sizeof bytes);
  }
  rgba_.resize(static_cast<size_t>(kW) * kH);
  const Caption caption = CaptionOf(graphics);
  if (kW % columns_ == 0 && kH % rows_ == 0) {
    EncodeRuns(graphics, caption, out);
  } else {
    EncodeWhole(graphics, caption, out);
  }
}

// Pixel rows `top` to `bottom` - 1 of `graphics` into rgba_, in their palette's 8-bit RGBA.
void PictureEncoder::ToRgba(const display::Graphics& graphics, int top, int bottom) {
  const std::span<const uint8_t> pixels = graphics.Pixels();
  for (size_t i = static_cast<size_t>(top) * kW; i < static_cast<size_t>(bottom) * kW; ++i)
    rgba_[i] = rgbaOf_[pixels[i]];
}

void PictureEncoder::EncodeWhole(const display::Graphics& graphics, const Caption& caption,
                                 std::string& out) {
  ToRgba(graphics, 0, kH);
  ChafaCanvas* canvas = canvas_->Sized(canvas_->whole, columns_, rows_);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                               reinterpret_cast<const uint8_t*>(rgba_.data()), kW, kH, kW * 4);
  caption.Write(canvas, 0, 0, columns_, rows_);
  GString* printed = chafa_canvas_print(canvas, canvas_->termInfo);
  // One line a row, each starting and ending in a reset: a row stands on its own.
  std::string_view rows(printed->str, printed->len);
  for (int row = 0; row < rows_ && !rows.empty(); ++row) {
    const size_t end = rows.find('\n');
    SendRow(row, rows.substr(0, end), out);
    rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
  }
  g_string_free(printed, TRUE);
}

// Where every cell covers whole pixels of the screen, a cell's symbol and colours come from its
// own pixels alone. libchafa's time goes with the cells it is given, and most of a frame's screen
// is of one colour: only the cells that are not (and the caption's) go to libchafa, a run of them
// in a row at a time, and every other cell is a blank in its colour.
void PictureEncoder::EncodeRuns(const display::Graphics& graphics, const Caption& caption,
                                std::string& out) {
  const int cellWidth = kW / columns_, cellHeight = kH / rows_;
  const std::span<const uint8_t> pixels = graphics.Pixels();
  // Per cell of a row: its one colour, or -1 where libchafa makes it.
  std::vector<int> colours(static_cast<size_t>(columns_));
  auto colourAt = [&](int column) { return colours[static_cast<size_t>(column)]; };
  std::string line;
  for (int row = 0; row < rows_; ++row) {
    const int top = row * cellHeight;
    for (int column = 0; column < columns_; ++column) {
      colours[static_cast<size_t>(column)] =
          caption.Covers(row, column)
              ? -1
              : OneColour(pixels, column * cellWidth, top, cellWidth, cellHeight);
    }
    line.clear();
    bool converted = false;  // this row's pixels into rgba_, for libchafa
    for (int column = 0; column < columns_;) {
      int end = column + 1;
      if (colourAt(column) >= 0) {
        while (end < columns_ && colourAt(end) == colourAt(column)) ++end;
        Join(line, Blank(graphics, colourAt(column)));
        line.append(static_cast<size_t>(end - column - 1), ' ');
        column = end;
        continue;
      }
      // A few blanks between cells for libchafa go with them: a run of its own costs more.
      for (;;) {
        while (end < columns_ && colourAt(end) < 0) ++end;
        int blanks = 0;
        while (end + blanks < columns_ && blanks < kShortestBlankRun && colourAt(end + blanks) >= 0)
          ++blanks;
        if (end + blanks >= columns_ || blanks >= kShortestBlankRun) break;
        end += blanks;
      }
      // In pieces of a few widths only, powers of two, of eight cells or more where the row has
      // room: a canvas is made once for each width, and making one costs as much as hundreds of
      // cells.
      end =
          std::min(columns_, column + (end - column + kLeastPiece - 1) / kLeastPiece * kLeastPiece);
      if (!converted) ToRgba(graphics, top, top + cellHeight);
      converted = true;
      for (; column < end;) {
        const auto width = static_cast<int>(std::bit_floor(static_cast<unsigned>(end - column)));
        ChafaCanvas* canvas = canvas_->Sized(
            canvas_->pieces[static_cast<size_t>(std::countr_zero(static_cast<unsigned>(width)))],
            width, 1);
        const auto* first = reinterpret_cast<const uint8_t*>(
            rgba_.data() + static_cast<size_t>(top) * kW + static_cast<size_t>(column * cellWidth));
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, first,
                                     width * cellWidth, cellHeight, kW * 4);
        caption.Write(canvas, row, column, width, 1);
        GString* printed = chafa_canvas_print(canvas, canvas_->termInfo);
        std::string_view cells(printed->str, printed->len);
        if (cells.ends_with('\n')) cells.remove_suffix(1);
        Join(line, cells);
        g_string_free(printed, TRUE);
        column += width;
      }
    }
    if (!line.ends_with(kReset)) line += kReset;
    SendRow(row, line, out);
  }
}

}  // namespace torven::terminal
