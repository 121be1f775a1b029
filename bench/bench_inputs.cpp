/*
 * Builds the WAX files the benchmarks read, entirely in memory. One path encodes generated frames
 * through the builder; the other lays a file out by hand, so that overlapping sequence records
 * reach the largest frame count with little data. That layout runs header, actions, sequences,
 * shared words, FME headers and finally the cells.
 */
#include "bench_inputs.h"

#include "wax/wax_layout.h"
#include "waxgen/wax_builder.h"

namespace torven::bench {

namespace {

using namespace wax::layout;
constexpr size_t kActions = kHeaderBytes;                        // after the header
constexpr size_t kSequences = kActions + kSlots * kActionBytes;  // after the 32 action records
// The last sequence, 1023, starts at word 1023 and needs 32 of them, so the run ends at word 1054:
// 1055 in all.
constexpr size_t kRunWords = kSlots * kSlots + kSlots - 1;

}  // namespace

std::vector<uint8_t> ConversionWax(int frames, int maxSize) {
  return waxgen::BuildWax(waxgen::GeneratedWax(frames, maxSize, 20240917));
}

std::vector<uint8_t> LargestCountWax() {
  std::vector<uint8_t> file;
  waxgen::PokeS32(file, kFrameCountAt, kLargestFrameCount);
  for (size_t a = 0; a < kSlots; ++a) {
    const size_t action = kActions + kActionBytes * a;
    waxgen::PokeS32(file, kActionTableAt + 4 * a, static_cast<int32_t>(action));
    for (size_t j = 0; j < kSlots; ++j) {
      waxgen::PokeS32(file, action + kSequenceSlotsAt + 4 * j,
                      static_cast<int32_t>(kSequences + 4 * (kSlots * a + j)));
    }
  }
  // Sequence i's slot k is run word i + k.
  const size_t run = kSequences + kFrameSlotsAt;
  const size_t fmeHeaders = run + 4 * kRunWords;
  const waxgen::WaxDescription pictures = waxgen::GeneratedWax(static_cast<int>(kRunWords), 99, 7);
  file.resize(fmeHeaders + 16 * kRunWords, 0);
  for (size_t w = 0; w < kRunWords; ++w) {
    const size_t fme = fmeHeaders + 16 * w;
    waxgen::PokeS32(file, run + 4 * w, static_cast<int32_t>(fme));
    // The size is read before the cell is appended, so it is that cell's offset.
    waxgen::PokeS32(file, fme + kFmeCellAt, static_cast<int32_t>(file.size()));
    const waxgen::WaxFrame& frame = pictures.frames[w];
    std::vector<uint8_t> cell = waxgen::EncodeCell(frame.picture, frame.coding);
    file.insert(file.end(), cell.begin(), cell.end());
  }
  return file;
}

}  // namespace torven::bench
