#include "wax/frame_headers.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"
#include "wax/detail/wax_bytes.h"
#include "wax/wax_layout.h"

namespace torven::wax {

FMEHEADER ReadFrameHeaders(std::span<const uint8_t> wax, const FrameTable& frameTable,
                           int32_t frameCount) {
  const size_t n = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
  FMEHEADER table;
  table.fme.resize(n);
  table.cell.resize(n);
  std::array<uint8_t, 16> header{};

  // Every FME header before any cell header, as the fields are listed.
  for (size_t i = 0; i < n; ++i) {
    int32_t offset = i < frameTable.offsets.size() ? frameTable.offsets[i] : 0;
    ReadAt(wax, offset, header);
    FMEREC& fme = table.fme[i];
    fme.FMEID1 = LoadS32(header.data() + layout::kFmeId1At);
    fme.FMEID2 = LoadS32(header.data() + layout::kFmeId2At);
    fme.FMENDX = LoadS32(header.data() + layout::kFmeCellAt);
  }
  for (size_t i = 0; i < n; ++i) {
    int32_t offset = table.fme[i].FMENDX;
    // Before the start of the file nothing can be read; such a cell keeps its zeros.
    if (offset < 0) continue;
    ReadAt(wax, offset, header);
    // Deliberately only the low halves of the 32-bit fields, taken as signed.
    CELLREC& cell = table.cell[i];
    cell.SIZEX = LoadS16(header.data() + layout::kSizeXAt);
    cell.SIZEY = LoadS16(header.data() + layout::kSizeYAt);
    cell.COMP = LoadS16(header.data() + layout::kCompAt);
    cell.DATASZE = LoadS16(header.data() + layout::kDataSizeAt);
  }
  return table;
}

int32_t FrameRows(const FMEHEADER& headers, int32_t frameCount) {
  return static_cast<int32_t>(std::min(
      {static_cast<size_t>(std::max(frameCount, 0)), headers.fme.size(), headers.cell.size()}));
}

}  // namespace torven::wax
