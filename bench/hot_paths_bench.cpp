// Micro-benchmarks of the hot paths: one 99 x 99 frame drawn on the screen and built as a record,
// and the reading of a file of 32767 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "bench_inputs.h"
#include "convert/draw_frame.h"
#include "convert/frame_record.h"
#include "display/graphics.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace {

using namespace torven;

// A 99 x 99 picture with a transparent hole, so that a coded cell has skips and literal runs.
waxgen::Picture Picture99() {
  waxgen::Picture picture{99, 99, {}};
  for (int y = 0; y < 99; ++y) {
    for (int x = 0; x < 99; ++x) {
      // The hole is a disc of radius 20 about the centre (49, 49), written as 0. The remainder
      // modulo 255 plus 1 keeps the other pixels in 1..255, so none of them is 0: at x 48, y 0 the
      // value is 336 % 255 + 1 = 82.
      const bool hole = (x - 49) * (x - 49) + (y - 49) * (y - 49) < 400;
      picture.pixels.push_back(hole ? uint8_t{0} : static_cast<uint8_t>(1 + (x * 7 + y * 3) % 255));
    }
  }
  return picture;
}

// The encoded cell together with the header records that drawing and record building take, so both
// can be timed without reading a WAX file.
struct Cell99 {
  std::vector<uint8_t> bytes;
  wax::FMEHEADER headers;
};

// A file holding only the cell at offset 0.
Cell99 MakeCell99(waxgen::CellCoding coding) {
  Cell99 cell{waxgen::EncodeCell(Picture99(), coding), {}};
  const std::vector<uint8_t>& b = cell.bytes;
  cell.headers.fme = {wax::FMEREC{0, 0, 0}};
  // The record takes the field at byte 12 before the one at byte 8, unlike their order in the
  // cell.
  cell.headers.cell = {
      wax::CELLREC{LoadS16(&b[0]), LoadS16(&b[4]), LoadS16(&b[12]), LoadS16(&b[8])}};
  return cell;
}

void DrawFrame99(benchmark::State& state, waxgen::CellCoding coding) {
  // Encoding and entering graphics mode stay outside the loop, so only drawing is timed.
  const Cell99 cell = MakeCell99(coding);
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  for (auto _ : state) {
    convert::FrameOrigin origin = convert::DrawFrame(graphics, cell.bytes, cell.headers.fme[0],
                                                     cell.headers.cell[0], 1, 1, 32);
    benchmark::DoNotOptimize(origin);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(DrawFrame99, coded, waxgen::CellCoding::kCoded);
BENCHMARK_CAPTURE(DrawFrame99, plain, waxgen::CellCoding::kPlain);

void FrameRecord99(benchmark::State& state, waxgen::CellCoding coding) {
  const Cell99 cell = MakeCell99(coding);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations append without growing it again.
    out.clear();
    convert::AppendFrameRecord(out, cell.bytes, cell.headers.fme[0], cell.headers.cell[0], 1, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(FrameRecord99, coded, waxgen::CellCoding::kCoded);
BENCHMARK_CAPTURE(FrameRecord99, plain, waxgen::CellCoding::kPlain);

void ReadWaxLargestCount(benchmark::State& state) {
  const std::vector<uint8_t> file = bench::LargestCountWax();
  for (auto _ : state) {
    // The contents are destroyed at the end of each pass, so freeing them is part of the time.
    wax::WaxContents contents = wax::ReadWax(file, "LARGEST.WAX");
    benchmark::DoNotOptimize(contents.headers.fme.data());
  }
  // Each pass counts as 32767 items, making the rate frames read per second.
  state.SetItemsProcessed(state.iterations() * bench::kLargestFrameCount);
}
BENCHMARK(ReadWaxLargestCount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
