// The exit summary: the title and the conversion's counts on a cleared text screen.
#pragma once

#include "convert/conversion.h"
#include "display/console.h"
#include "display/graphics.h"

namespace torven::driver {

/// Returns to text mode and shows the counts; the run then ends with exit status 0.
void ShowExitSummary(display::Console& console, display::Graphics& graphics,
                     const convert::ConversionCounts& counts);

}  // namespace torven::driver
