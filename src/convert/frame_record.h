// A frame's PAC record and a whole PAC file, decoded straight from the WAX file's bytes by the
// frame decoder: the block is what DrawFrame and GetBlock would leave, without the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pac/pac_format.h"
#include "wax/frame_headers.h"

namespace torven::convert {

/// The conversion fills each PAC file with up to the format's 32 frames.
using pac::kFramesPerPac;

/// Appends the PacFrameRecord of frame `frameIndex` (accepted: SIZEX and SIZEY 0 to 99) in `slot`:
/// the placement, W and the block buffer, whose BlockImage is the screen rectangle from
/// (originX, originY) to (originX + SIZEX, originY + SIZEY) as DrawFrame leaves it on a cleared
/// screen (rows drawn above it dropped, pixels not drawn 0). Throws the faults of DecodeCell;
/// `out` then holds part of the record.
void AppendFrameRecord(std::vector<uint8_t>& out, std::span<const uint8_t> wax,
                       const wax::FMEREC& fme, const wax::CELLREC& cell, int32_t frameIndex,
                       int16_t slot);

/// The PAC file of `frames` (frame numbers, at most 32), records in slot order, then `palette`.
/// `framesBuilt` counts the records finished, so that after a fault it names the frames before
/// the one that failed; `recordFinished`, when given, is called after each record. Throws the
/// faults of DecodeCell.
std::vector<uint8_t> BuildPacFile(std::span<const uint8_t> wax, const wax::FMEHEADER& headers,
                                  std::span<const int32_t> frames, std::span<const uint8_t> palette,
                                  int32_t& framesBuilt,
                                  const std::function<void()>& recordFinished = {});

}  // namespace torven::convert
