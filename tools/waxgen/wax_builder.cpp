/*
 * Turns a description of frames, sequences and actions into the bytes of a WAX file. BuildWax
 * checks the slot indices and the size of the tables first, because the later steps index with
 * them unchecked. The tables' offsets follow from the counts alone, so action and sequence records
 * can point forward to records that are not yet filled in. Cells differ in length and are appended
 * one at a time, and each FME header is written once its cell's offset is known. A description
 * that breaks a limit ends in std::invalid_argument, and no partial file is returned.
 */
#include "waxgen/wax_builder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "waxgen/layout.h"

namespace torven::waxgen {
namespace {

using namespace layout;

// The cast to 32 bits drops high bits silently. BuildWax may write such an offset before its limit
// check on the cells, but the exception then discards the whole file.
void PutS32(std::vector<uint8_t>& file, int64_t offset, int64_t value) {
  PokeS32(file, static_cast<size_t>(offset), static_cast<int32_t>(value));
}

// Picture::At does not check its index, so this must pass before a pixel is read. Negative sides
// are refused before the product is formed, where the cast to size_t would turn them into huge
// numbers.
void CheckPicture(const Picture& picture) {
  if (picture.width < 0 || picture.height < 0 || picture.width > 32767 || picture.height > 32767) {
    throw std::invalid_argument("picture size " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + " is not 0 to 32767 each way");
  }
  if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
    throw std::invalid_argument("picture holds " + std::to_string(picture.pixels.size()) +
                                " pixels, not width x height");
  }
}

// One column's runs from its bottom row up; trailing transparent pixels are left out.
void AppendColumnRuns(const Picture& picture, int x, std::vector<uint8_t>& data) {
  // Row 0 is the bottom one: in a picture of height 3 it reads y = 2.
  auto pixel = [&](int row) { return picture.At(x, picture.height - 1 - row); };
  int end = picture.height;
  while (end > 0 && pixel(end - 1) == 0) --end;
  int row = 0;
  while (row < end) {
    bool transparent = pixel(row) == 0;
    // A run stops at 127 because the control byte's top bit marks transparency: 200 transparent
    // pixels become 0xFF and 0xC9 (127 + 73). The pixel at `row` matches itself, so a run is at
    // least 1 and the outer loop advances. From the bottom up, the column 0 0 5 5 7 0 gives 0x82,
    // 3, 5, 5, 7.
    int run = 0;
    while (row + run < end && run < 127 && (pixel(row + run) == 0) == transparent) ++run;
    if (transparent) {
      data.push_back(static_cast<uint8_t>(0x80 + run));
    } else {
      data.push_back(static_cast<uint8_t>(run));
      for (int i = 0; i < run; ++i) data.push_back(pixel(row + i));
    }
    row += run;
  }
}

// The cell as it lies at `cellOffset` in the file; coded cells point their column table at the
// absolute offsets of the columns' data.
std::vector<uint8_t> EncodeCellAt(const Picture& picture, CellCoding coding, int64_t cellOffset) {
  CheckPicture(picture);
  const int width = picture.width;
  std::vector<uint8_t> data;
  // Starts are relative to `data`, since the absolute position is worked out later. A fully
  // transparent column adds no bytes and so has the same start as the column after it.
  std::vector<int64_t> columnStarts;
  for (int x = 0; x < width; ++x) {
    columnStarts.push_back(static_cast<int64_t>(data.size()));
    if (coding == CellCoding::kPlain) {
      for (int row = 0; row < picture.height; ++row) {
        data.push_back(picture.At(x, picture.height - 1 - row));
      }
    } else {
      AppendColumnRuns(picture, x, data);
    }
  }
  // The limit covers the column data alone, not the cell header or the column table.
  if (data.size() > static_cast<size_t>(kMaxCellData)) {
    throw std::invalid_argument("cell data of " + std::to_string(data.size()) +
                                " bytes is more than " + std::to_string(kMaxCellData));
  }

  std::vector<uint8_t> cell(kCellHeaderBytes, 0);
  PutS32(cell, wax::layout::kSizeXAt, picture.width);
  PutS32(cell, wax::layout::kSizeYAt, picture.height);
  PutS32(cell, wax::layout::kCompAt, coding == CellCoding::kPlain ? 0 : 1);
  PutS32(cell, wax::layout::kDataSizeAt, static_cast<int64_t>(data.size()));
  if (coding == CellCoding::kCoded) {
    // The data follow the header and a table of 4 bytes a column. At width 3 they begin 12 bytes
    // after the header, and starts 0, 5, 5 become dataStart, dataStart + 5, dataStart + 5.
    const int64_t dataStart = cellOffset + kCellHeaderBytes + 4 * int64_t{width};
    for (int64_t start : columnStarts) {
      // Writing at the current end makes PokeS32 grow the cell by 4 bytes, so the table is
      // appended entry by entry.
      PutS32(cell, static_cast<int64_t>(cell.size()), dataStart + start);
    }
  }
  cell.insert(cell.end(), data.begin(), data.end());
  return cell;
}

void CheckSlots(const std::vector<int>& slots, size_t targets, const char* what, size_t index) {
  if (slots.size() > static_cast<size_t>(kSlots)) {
    throw std::invalid_argument(std::string(what) + " " + std::to_string(index) + " has " +
                                std::to_string(slots.size()) + " slots, at most 32 fit");
  }
  for (int slot : slots) {
    // The cast to int matters: compared with an unsigned count, -1 would become a huge number and
    // an empty slot would be refused.
    if (slot < -1 || slot >= static_cast<int>(targets)) {
      throw std::invalid_argument(std::string(what) + " " + std::to_string(index) + " names " +
                                  std::to_string(slot) + ", which does not exist");
    }
  }
}

// The frame slots in use across the sequences that the actions name, each sequence once.
int32_t FrameSlotsInUse(const WaxDescription& description) {
  // Indexes without checks, so CheckSlots must have passed for the actions. It counts slots, not
  // frames: sequences {0, 1, -1} and {1} under the action {0, 0, 1} give 2 + 1 = 3, with frame 1
  // counted twice.
  std::vector<bool> seen(description.sequences.size(), false);
  int32_t count = 0;
  for (const std::vector<int>& action : description.actions) {
    for (int sequence : action) {
      if (sequence < 0 || seen[static_cast<size_t>(sequence)]) continue;
      seen[static_cast<size_t>(sequence)] = true;
      const std::vector<int>& slots = description.sequences[static_cast<size_t>(sequence)];
      count += static_cast<int32_t>(
          std::count_if(slots.begin(), slots.end(), [](int frame) { return frame >= 0; }));
    }
  }
  return count;
}

}  // namespace

std::vector<uint8_t> BuildWax(const WaxDescription& description) {
  const auto& frames = description.frames;
  const auto& sequences = description.sequences;
  const auto& actions = description.actions;
  if (actions.size() > static_cast<size_t>(kSlots)) {
    throw std::invalid_argument(std::to_string(actions.size()) + " actions, at most 32 fit");
  }
  for (size_t a = 0; a < actions.size(); ++a) {
    CheckSlots(actions[a], sequences.size(), "action", a);
  }
  for (size_t s = 0; s < sequences.size(); ++s) {
    CheckSlots(sequences[s], frames.size(), "sequence", s);
  }
  for (size_t f = 0; f < frames.size(); ++f) {
    int share = frames[f].shareCellOf;
    // Cell offsets are filled in ascending frame order, so a frame can copy only from a lower
    // index; itself or a later one would still hold 0.
    if (share >= static_cast<int>(f)) {
      throw std::invalid_argument("frame " + std::to_string(f) + " shares the cell of frame " +
                                  std::to_string(share) + ", which is not an earlier frame");
    }
  }
  const int64_t tablesEnd =
      TablesEnd(static_cast<int64_t>(actions.size()), static_cast<int64_t>(sequences.size()));
  if (tablesEnd > kWalkedBytes) {
    throw std::invalid_argument(std::to_string(actions.size()) + " actions and " +
                                std::to_string(sequences.size()) + " sequences need " +
                                std::to_string(tablesEnd) + " bytes of tables, more than the " +
                                std::to_string(kWalkedBytes) + " bytes the walk reads");
  }

  auto actionOffset = [](size_t a) {
    return kHeaderBytes + static_cast<int64_t>(a) * kActionBytes;
  };
  auto sequenceOffset = [&](size_t s) {
    // With a sequence count of 0, TablesEnd gives the end of the action records, which is where
    // the sequence records start.
    return TablesEnd(static_cast<int64_t>(actions.size()), 0) +
           static_cast<int64_t>(s) * kSequenceBytes;
  };
  auto fmeOffset = [&](size_t f) { return tablesEnd + static_cast<int64_t>(f) * kFmeBytes; };

  // The zero fill is what gives empty slots their offset 0; the loops below skip negative entries
  // and write nothing for them.
  std::vector<uint8_t> file(static_cast<size_t>(fmeOffset(frames.size())), 0);
  int32_t frameCount =
      description.frameCount >= 0 ? description.frameCount : FrameSlotsInUse(description);
  PutS32(file, wax::layout::kFrameCountAt, frameCount);
  for (size_t a = 0; a < actions.size(); ++a) {
    PutS32(file, wax::layout::kActionTableAt + 4 * static_cast<int64_t>(a), actionOffset(a));
    for (size_t j = 0; j < actions[a].size(); ++j) {
      int sequence = actions[a][j];
      if (sequence >= 0) {
        PutS32(file, actionOffset(a) + wax::layout::kSequenceSlotsAt + 4 * static_cast<int64_t>(j),
               sequenceOffset(static_cast<size_t>(sequence)));
      }
    }
  }
  for (size_t s = 0; s < sequences.size(); ++s) {
    for (size_t k = 0; k < sequences[s].size(); ++k) {
      int frame = sequences[s][k];
      if (frame >= 0) {
        PutS32(file, sequenceOffset(s) + wax::layout::kFrameSlotsAt + 4 * static_cast<int64_t>(k),
               fmeOffset(static_cast<size_t>(frame)));
      }
    }
  }

  std::vector<int64_t> cellOffsets(frames.size(), 0);
  for (size_t f = 0; f < frames.size(); ++f) {
    const WaxFrame& frame = frames[f];
    if (frame.shareCellOf >= 0) {
      // Chains resolve by themselves: if frame 2 shares with 1 and 1 with 0, all three hold frame
      // 0's offset.
      cellOffsets[f] = cellOffsets[static_cast<size_t>(frame.shareCellOf)];
    } else {
      // The offset must be taken before encoding, because a coded cell's column table holds
      // absolute file positions.
      cellOffsets[f] = static_cast<int64_t>(file.size());
      std::vector<uint8_t> cell = EncodeCellAt(frame.picture, frame.coding, cellOffsets[f]);
      if (cellOffsets[f] + static_cast<int64_t>(cell.size()) >
          std::numeric_limits<int32_t>::max()) {
        throw std::invalid_argument("the file would grow past the reach of 32-bit offsets");
      }
      file.insert(file.end(), cell.begin(), cell.end());
    }
    PutS32(file, fmeOffset(f) + wax::layout::kFmeId1At, frame.fmeId1);
    PutS32(file, fmeOffset(f) + wax::layout::kFmeId2At, frame.fmeId2);
    PutS32(file, fmeOffset(f) + wax::layout::kFmeCellAt, cellOffsets[f]);
  }
  return file;
}

std::vector<uint8_t> EncodeCell(const Picture& picture, CellCoding coding) {
  // With offset 0 the column table counts from the start of the cell itself.
  return EncodeCellAt(picture, coding, 0);
}

WaxDescription SimpleWax(std::vector<WaxFrame> frames) {
  if (frames.size() > static_cast<size_t>(kSlots * kSlots)) {
    throw std::invalid_argument(std::to_string(frames.size()) +
                                " frames do not fit the 32 sequences of one action");
  }
  WaxDescription description;
  std::vector<int> action;
  // 70 frames give sequences of 0 to 31, 32 to 63 and 64 to 69, and the action {0, 1, 2}.
  for (size_t f = 0; f < frames.size(); f += kSlots) {
    std::vector<int> sequence;
    for (size_t k = f; k < std::min(frames.size(), f + kSlots); ++k) {
      sequence.push_back(static_cast<int>(k));
    }
    action.push_back(static_cast<int>(description.sequences.size()));
    description.sequences.push_back(std::move(sequence));
  }
  if (action.empty()) {
    description.sequences.emplace_back();
    action.push_back(0);
  }
  // The move has to come after the loop, which still reads frames.size().
  description.frames = std::move(frames);
  description.actions = {action};
  return description;
}

// The bytes are taken from the unsigned form, lowest first, so -2 is stored as FE FF FF FF. A
// write that straddles the end keeps the bytes before `offset` and extends the file just far
// enough.
void PokeS32(std::vector<uint8_t>& file, size_t offset, int32_t value) {
  if (file.size() < offset + 4) file.resize(offset + 4, 0);
  auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace torven::waxgen
