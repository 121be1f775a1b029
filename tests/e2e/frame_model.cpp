#include "e2e/frame_model.h"

#include <algorithm>

#include "convert/conversion.h"
#include "convert/draw_frame.h"
#include "pac/pac_rules.h"
#include "wax/wax_reading.h"

namespace torven::testing {

void ForEachFirstFrameScreen(const std::vector<uint8_t>& wax, const std::vector<uint8_t>& palette,
                             const std::function<bool(const display::Graphics&)>& seen) {
  const wax::WaxContents contents = wax::ReadWax(wax, "MODEL.WAX");
  const wax::FMEHEADER& headers = contents.headers;
  std::vector<int32_t> accepted;
  const auto frames = std::min<size_t>(static_cast<size_t>(std::max(contents.frameCount, 0)),
                                       std::min(headers.fme.size(), headers.cell.size()));
  for (int32_t frame = 1; static_cast<size_t>(frame) <= frames; ++frame) {
    if (convert::AcceptFrame(headers.fme[static_cast<size_t>(frame - 1)],
                             headers.cell[static_cast<size_t>(frame - 1)]))
      accepted.push_back(frame);
  }
  for (size_t at = 0; at < accepted.size(); ++at) {
    const int32_t frame = accepted[at];
    const wax::FMEREC& fme = headers.fme[static_cast<size_t>(frame - 1)];
    const wax::CELLREC& cell = headers.cell[static_cast<size_t>(frame - 1)];
    const size_t first = at / 32 * 32;
    display::Graphics graphics;
    graphics.EnterGraphicsMode();
    graphics.SetPalette(palette, 0, 255);
    const convert::FrameOrigin origin =
        convert::DrawFrame(graphics, wax, fme, cell, frame, static_cast<int16_t>(at - first + 1),
                           static_cast<int32_t>(std::min<size_t>(32, accepted.size() - first)));
    std::vector<uint8_t> block(
        2 * (static_cast<size_t>(pac::BlockLastWord(cell.SIZEX, cell.SIZEY)) + 1), 0);
    graphics.GetBlock(origin.originX, origin.originY, origin.originX + cell.SIZEX,
                      origin.originY + cell.SIZEY, block);
    const pac::PacPlacement placement = pac::PlaceInSquare(cell.SIZEX, cell.SIZEY);
    graphics.FillRectangle(15, 0, 0, 98, 98);
    graphics.PutBlock(placement.leftCol, placement.topRow, block);
    graphics.DrawRectangle(2, placement.leftCol, placement.topRow, placement.rightCol + 1,
                           placement.bottomRow + 1);
    if (seen(graphics)) return;
  }
}

}  // namespace torven::testing
