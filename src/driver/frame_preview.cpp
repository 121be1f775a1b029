/*
 * Turns a frame number into a preview, reporting failure in its fault text. The number is checked
 * first and decoding comes last, so a frame that fails to decode still carries its verdict and
 * palette.
 */
#include "driver/frame_preview.h"

#include <new>

#include "base/fault.h"
#include "convert/frame_verdict.h"
#include "wax/whole_frame.h"

namespace torven::driver {

display::FramePreview PreviewFrame(std::span<const uint8_t> wax, const wax::FMEHEADER& headers,
                                   int32_t frameCount, std::span<const uint8_t> palette,
                                   int32_t frameNumber) {
  display::FramePreview preview;
  preview.number = frameNumber;
  // Must precede the lookups below: frame 1 is index 0, and frame 0 would wrap to a huge size_t.
  if (frameNumber < 1 || frameNumber > wax::FrameRows(headers, frameCount)) {
    preview.fault = kSubscriptOutOfRange;
    return preview;
  }
  const wax::FMEREC& fme = headers.fme[static_cast<size_t>(frameNumber - 1)];
  const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frameNumber - 1)];
  preview.verdict = convert::FrameVerdict(fme, cell);
  preview.palette.assign(palette.begin(), palette.end());
  try {
    wax::WholeFrame frame = wax::DecodeWholeFrame(wax, fme, cell, frameNumber);
    preview.width = frame.width;
    preview.height = frame.height;
    preview.pixels = std::move(frame.pixels);
  } catch (const Fault& fault) {
    // Width, height and pixels are set only after decoding returns, so none is half filled here.
    preview.fault = fault.Text();
  } catch (const std::bad_alloc&) {
    preview.fault = kOutOfStringSpace;
  }
  return preview;
}

}  // namespace torven::driver
