#include "browser/header_browser.h"

#include <algorithm>
#include <string>

#include "base/title.h"
#include "browser/header_columns.h"
#include "display/keys.h"
#include "display/pc_colours.h"

namespace torven::browser {
namespace {

using display::Console;
namespace colour = display::colour;
using display::LineEnd;

constexpr int kMaxPageRows = 15;
// From this many frames on, the rows that come into view at the window's edges take in every
// frame: the bottom row 15 to n, the top row 1 to n - 14.
constexpr int32_t kEdgesPassEveryFrame = 2 * (kMaxPageRows - 1);
constexpr int kNameLimit = 69;
constexpr int kEscKey = display::kEscCode;
constexpr int kF1Key = -display::scan::kF1;
constexpr int kUpKey = -display::scan::kUp;
constexpr int kDownKey = -display::scan::kDown;

struct BrowserState {
  int32_t frameTotal = 0;
  int32_t pageRows = 0;
  int32_t pageFirst = 1;
  int32_t pageLast = 0;
  int32_t previewed = 1;  // the frame beside the list
};

void SetUpScreen(Console& console, std::string_view waxFileName, int32_t frameTotal) {
  console.SetColour(colour::kBlue, colour::kMagenta);
  console.ClearScreen();

  console.SetColour(colour::kLightCyan);
  console.SetCursor(1, 1);
  console.PrintText(kTitle);
  console.TabTo(20);
  console.PrintText(waxFileName.substr(0, kNameLimit));

  console.SetColour(colour::kYellow);
  console.SetCursor(2, 1);
  for (const HeaderColumn& heading : kHeaderColumns) {
    console.TabTo(heading.column);
    console.PrintText(heading.heading);
  }
  console.PrintText("", LineEnd::kEnd);

  // Invisible code-20 characters, black on black, under the legends.
  const std::string band(78, '\x14');
  for (int row = 19; row <= 24; ++row) {
    console.SetColour(colour::kBlack, colour::kBlack);
    console.SetCursor(row, 2);
    console.PrintText(band);
  }

  if (frameTotal > kMaxPageRows) {
    console.SetColour(colour::kGreen, colour::kBlack);
    console.SetCursor(19, 40);
    console.PrintText("\x18 = Scroll Next       \x19 = Scroll Last", LineEnd::kEnd);
  }
  console.SetColour(colour::kGreen, colour::kBlack);
  console.SetCursor(19, 2);
  console.PrintText("F1 = WAX to PAC      ESC = Quit", LineEnd::kEnd);
}

void DrawPage(Console& console, const BrowserState& state, const wax::FMEHEADER& headers) {
  console.SetCursor(3, std::nullopt);
  console.SetColour(colour::kLightCyan, colour::kMagenta);
  for (int32_t i = state.pageFirst; i <= state.pageLast; ++i) {
    // Frame numbers count from 1, the vectors from 0; both must hold at least frameTotal entries.
    const auto values = HeaderValues(i, headers.fme[i - 1], headers.cell[i - 1]);
    // The frame number starts the line where the last one ended.
    console.PrintNumber(values[0]);
    for (size_t k = 1; k < kHeaderColumns.size(); ++k) {
      console.TabTo(kHeaderColumns[k].column);
      console.PrintNumber(values[k]);
    }
    // The page is not cleared between passes, so trailing blanks cover digits left by a longer
    // number.
    console.PrintText("   ", LineEnd::kEnd);
  }

  console.SetColour(colour::kYellow, colour::kMagenta);
  console.SetCursor(state.pageRows + 3, 20);
  console.PrintText("Showing FMEHEADER:");
  console.PrintNumber(state.pageFirst);
  console.PrintText("to");
  console.PrintNumber(state.pageLast);
  console.PrintText("of");
  console.PrintNumber(state.frameTotal);
  console.PrintText("FMEs         ", LineEnd::kEnd);
}

/// The key as a number: its code, or the negated scan code of an extended key. The end of
/// scripted input counts as ESC: waiting for a key that can never come would hang.
int KeyCode(const std::string& key) {
  if (key.empty()) return kEscKey;
  if (key.size() >= 2) return -static_cast<unsigned char>(key[1]);
  // Without the unsigned cast, a character from 0x80 up could come out negative and pass for an
  // extended key.
  return static_cast<unsigned char>(key[0]);
}

/// Moves the window one frame; each end wraps round to the other.
void Scroll(BrowserState& state, int keyCode) {
  if (keyCode == kUpKey) {
    ++state.pageLast;
    ++state.pageFirst;
    if (state.pageLast > state.frameTotal) {
      state.pageLast = state.pageRows;
      state.pageFirst = 1;
    }
  } else if (keyCode == kDownKey) {
    --state.pageLast;
    --state.pageFirst;
    if (state.pageFirst < 1) {
      state.pageLast = state.frameTotal;
      state.pageFirst = state.frameTotal - state.pageRows + 1;
    }
  }
}

/// The frame the preview shows once `keyCode` has moved the window. With enough frames, the one
/// the key brought into view: Up the new bottom row, Down the new top row. With fewer, the rows
/// at the edges would never reach the frames in the middle, so the preview steps one frame
/// forward or back, wrapping round, and where that frame is not in the window, to the window's
/// nearest row.
void FollowPreview(BrowserState& state, int keyCode) {
  if (keyCode != kUpKey && keyCode != kDownKey) return;
  const bool up = keyCode == kUpKey;
  if (state.frameTotal >= kEdgesPassEveryFrame) {
    state.previewed = up ? state.pageLast : state.pageFirst;
    return;
  }
  const int32_t n = state.frameTotal;
  if (n < 1) return;
  const int32_t stepped = up ? state.previewed % n + 1 : (state.previewed + n - 2) % n + 1;
  state.previewed = std::clamp(stepped, state.pageFirst, state.pageLast);
}

}  // namespace

BrowserDecision RunHeaderBrowser(display::Console& console, display::Graphics& graphics,
                                 display::Display& display, const wax::FMEHEADER& headers,
                                 int32_t frameCount, std::string_view waxFileName) {
  graphics.ReturnToTextMode();
  SetUpScreen(console, waxFileName, wax::FrameRows(headers, frameCount));

  BrowserState state;
  // Only frames with a row in the table are shown, so every page reads rows that exist.
  state.frameTotal = wax::FrameRows(headers, frameCount);
  state.pageLast = std::min(state.frameTotal, kMaxPageRows);
  state.pageRows = state.pageLast;
  state.pageFirst = 1;

  bool convertRequested = false;
  for (;;) {
    DrawPage(console, state, headers);
    if (convertRequested) return BrowserDecision::kConvert;
    if (state.pageLast >= state.pageFirst) display.ShowPreview(state.previewed);
    int keyCode = KeyCode(display.WaitKey());
    if (keyCode == kEscKey) return BrowserDecision::kQuit;
    if (keyCode == kF1Key) convertRequested = true;
    Scroll(state, keyCode);
    FollowPreview(state, keyCode);
  }
}

}  // namespace torven::browser
