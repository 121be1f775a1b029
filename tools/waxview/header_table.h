// waxview's text table: the header fields of every frame in the browser's columns and number
// format, and whether torven's conversion takes the frame.
#pragma once

#include <string>

#include "wax/frame_headers.h"
#include "wax/wax_reading.h"

namespace torven::waxview {

/// A heading line, then one line a frame: Frame#, FMEID1, FMEID2, FMENDX, SIZEX, SIZEY, COMP and
/// DATASZE from columns 1, 10, 20 ... 70, the verdict from column 80; last, a line counting the
/// frames torven converts and those it rejects.
std::string FormatHeaderTable(const wax::WaxContents& wax);

}  // namespace torven::waxview
