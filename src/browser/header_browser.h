// The header browser: the frame header table as a scrolling list on the text console, and the
// user's decision, convert (F1) or quit (ESC).
#pragma once

#include <cstdint>
#include <string_view>

#include "display/console.h"
#include "display/display.h"
#include "display/graphics.h"
#include "wax/frame_headers.h"

namespace torven::browser {

enum class BrowserDecision { kConvert, kQuit };

/// Sets up the browser screen and runs the browse loop until F1 or ESC (or the end of scripted
/// input, taken as ESC). After F1 the list has been drawn once more.
BrowserDecision RunHeaderBrowser(display::Console& console, display::Graphics& graphics,
                                 display::Display& display, const wax::FMEHEADER& headers,
                                 int32_t frameCount, std::string_view waxFileName);

}  // namespace torven::browser
