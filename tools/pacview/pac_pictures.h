// The pictures pacview makes of a PAC file, indexed in the file's own palette: the contact sheet
// (every record's frame in its square as the editor shows it, with its slot number) and the
// single frames.
#pragma once

#include <cstdint>
#include <span>

#include "common/indexed_png.h"
#include "pac/pac_reader.h"

namespace torven::pacview {

/// The contact sheet of a PAC file's records, each pixel repeated `scale` times in both directions.
tools::IndexedPicture BuildContactSheet(const pac::PacContents& contents, int scale, bool opaque);

/// One record's block, pixel for pixel, with its placement in the grAb and tEXt chunks.
tools::IndexedPicture BuildFramePicture(const pac::PacContents& contents,
                                        const pac::PacFrameRecord& record, bool opaque);

}  // namespace torven::pacview
