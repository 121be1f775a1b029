#include "terminal/detail/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <new>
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

// The colour's cell as libchafa prints it for `mode`: its attributes and a blank.
std::string BlankCell(ChafaCanvasMode mode, ChafaTermInfo* termInfo, uint32_t colour) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, 1, 1);
  chafa_canvas_config_set_canvas_mode(config, mode);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  const uint8_t pixel[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, pixel, 1, 1, 3);
  GString* printed = chafa_canvas_print(canvas, termInfo);
  std::string cell(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  const size_t blank = cell.rfind(' ');
  return blank == std::string::npos ? std::string(" ") : cell.substr(0, blank + 1);
}

}  // namespace

std::string ColouredBlank(const display::Graphics& graphics, int colour, ColourDepth depth) {
  EnsureRoomForChafa(1);
  ChafaTermInfo* termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::string cell = BlankCell(CanvasMode(depth), termInfo, PackedRgb(graphics, colour));
  chafa_term_info_unref(termInfo);
  return cell;
}

void AppendDecimal(std::string& out, int value) {
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

struct PictureEncoder::Canvas {
  ~Canvas() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (termInfo != nullptr) chafa_term_info_unref(termInfo);
  }
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* termInfo = nullptr;
  ColourDepth depth = ColourDepth::k8;
  bool utf8 = false;
};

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
  chafa_canvas_config_set_geometry(config, columns_, rows_);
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
  canvas_->canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  // The plain ECMA-48 forms, whatever TERM says: curses has checked that the terminal has them.
  canvas_->termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::fill(sent_.begin(), sent_.end(), std::string());
}

// The caption in cells too coarse for its glyphs: its cells in the background colour, the text
// itself in the row of the glyphs' middle.
void PictureEncoder::WriteCaption(const display::Graphics& graphics) {
  const display::DrawnText& text = graphics.LastText();
  if (columns_ >= kW || !StillShown(graphics, text)) return;
  const int length = static_cast<int>(text.text.size());
  const int top = text.y * rows_ / kH, bottom = (text.y + display::kGlyphHeight - 1) * rows_ / kH;
  const int left = text.x * columns_ / kW;
  const int right = (text.x + length * display::kGlyphWidth - 1) * columns_ / kW;
  const int middle = (text.y + display::kGlyphHeight / 2) * rows_ / kH;
  const int foreground = static_cast<int>(PackedRgb(graphics, text.foreground));
  const int background = static_cast<int>(PackedRgb(graphics, text.background));
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const int i = column - left;
      const char glyph = row == middle && i < length ? text.text[static_cast<size_t>(i)] : ' ';
      const bool printable = glyph > ' ' && glyph < 127;
      chafa_canvas_set_char_at(canvas_->canvas, column, row, printable ? glyph : ' ');
      chafa_canvas_set_colors_at(canvas_->canvas, column, row, foreground, background);
    }
  }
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
  for (int row = 0; row < rows_; ++row) {
    std::string& sent = sent_[static_cast<size_t>(row)];
    if (sent == line) continue;
    sent = line;
    out += "\x1b[";
    AppendDecimal(out, row + 1);
    out += ";1H";
    out += line;
  }
  return true;
}

void PictureEncoder::Encode(const display::Graphics& graphics, ColourDepth depth, bool utf8,
                            std::string& out) {
  if (columns_ <= 0 || rows_ <= 0) return;
  if (EncodeUniform(graphics, depth, out)) return;
  EnsureRoomForChafa(columns_ * rows_);
  Prepare(depth, utf8);
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = PackedRgb(graphics, i);
  rgb_.resize(static_cast<size_t>(kW) * kH * 3);
  uint8_t* to = rgb_.data();
  for (uint8_t pixel : graphics.Pixels()) {
    const uint32_t colour = colours[pixel];
    *to++ = static_cast<uint8_t>(colour >> 16);
    *to++ = static_cast<uint8_t>(colour >> 8);
    *to++ = static_cast<uint8_t>(colour);
  }
  chafa_canvas_draw_all_pixels(canvas_->canvas, CHAFA_PIXEL_RGB8, rgb_.data(), kW, kH, kW * 3);
  WriteCaption(graphics);
  GString* printed = chafa_canvas_print(canvas_->canvas, canvas_->termInfo);
  // One line a row, each starting and ending in a reset: a row stands on its own.
  std::string_view rows(printed->str, printed->len);
  for (int row = 0; row < rows_ && !rows.empty(); ++row) {
    const size_t end = rows.find('\n');
    const std::string_view line = rows.substr(0, end);
    rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
    std::string& sent = sent_[static_cast<size_t>(row)];
    if (sent == line) continue;
    sent.assign(line);
    out += "\x1b[";
    AppendDecimal(out, row + 1);
    out += ";1H";
    out += line;
  }
  g_string_free(printed, TRUE);
}

}  // namespace torven::terminal
