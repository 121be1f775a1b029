// Whether the conversion takes a frame, in words: waxview's table and the browser's preview say
// it alike.
#pragma once

#include <string>

#include "wax/frame_headers.h"

namespace torven::convert {

/// "" for a frame the conversion accepts, otherwise why it does not ("SIZEX is above 99", ...;
/// several reasons joined by ", ").
std::string RejectionReasons(const wax::FMEREC& fme, const wax::CELLREC& cell);

/// "converts", or "rejects: " and the reasons.
std::string FrameVerdict(const wax::FMEREC& fme, const wax::CELLREC& cell);

}  // namespace torven::convert
