// Micro-benchmarks of the hot paths: one 99 x 99 frame decoded, the walk of 32767 frames, and the
// reading of their headers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "bench_inputs.h"
#include "convert/draw_frame.h"
#include "display/graphics.h"
#include "files/files.h"
#include "wax/frame_headers.h"
#include "wax/frame_table.h"
#include "wax/wax_image.h"
#include "waxgen/wax_builder.h"

namespace {

using namespace torven;

// A 99 x 99 picture with a transparent hole, so that a coded cell has skips and literal runs.
waxgen::Picture Picture99() {
  waxgen::Picture picture{99, 99, {}};
  for (int y = 0; y < 99; ++y) {
    for (int x = 0; x < 99; ++x) {
      const bool hole = (x - 49) * (x - 49) + (y - 49) * (y - 49) < 400;
      picture.pixels.push_back(hole ? 0 : static_cast<uint8_t>(1 + (x * 7 + y * 3) % 255));
    }
  }
  return picture;
}

void DrawFrame99(benchmark::State& state, waxgen::CellCoding coding) {
  std::vector<uint8_t> cellBytes = waxgen::EncodeCell(Picture99(), coding);
  const wax::CELLREC cell{LoadS16(&cellBytes[0]), LoadS16(&cellBytes[4]), LoadS16(&cellBytes[12]),
                          LoadS16(&cellBytes[8])};
  files::InputFile file = files::InputFile::FromBytes(cellBytes);
  display::Graphics graphics;
  graphics.EnterGraphicsMode();
  const wax::FMEREC fme{0, 0, 0};
  for (auto _ : state) {
    convert::FrameOrigin origin = convert::DrawFrame(graphics, file, fme, cell, 1, 1, 32);
    benchmark::DoNotOptimize(origin);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(DrawFrame99, coded, waxgen::CellCoding::kCoded);
BENCHMARK_CAPTURE(DrawFrame99, plain, waxgen::CellCoding::kPlain);

std::vector<uint8_t> LoadBuffer(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> buffer(wax::kLoadBytes, 0);
  std::copy_n(file.begin(), std::min<size_t>(file.size(), buffer.size()), buffer.begin());
  return buffer;
}

void WalkLargestCount(benchmark::State& state) {
  const std::vector<uint8_t> file = bench::LargestCountWax();
  const std::vector<uint8_t> buffer = LoadBuffer(file);
  for (auto _ : state) {
    wax::WaxImage image = wax::LoadWaxImage(buffer);
    wax::FrameTable table = wax::BuildFrameTable(image, "LARGEST.WAX");
    benchmark::DoNotOptimize(table.offsets.data());
  }
  state.SetItemsProcessed(state.iterations() * bench::kLargestFrameCount);
}
BENCHMARK(WalkLargestCount)->Unit(benchmark::kMicrosecond);

void ReadHeadersLargestCount(benchmark::State& state) {
  const std::vector<uint8_t> bytes = bench::LargestCountWax();
  wax::WaxImage image = wax::LoadWaxImage(LoadBuffer(bytes));
  wax::FrameTable table = wax::BuildFrameTable(image, "LARGEST.WAX");
  files::InputFile file = files::InputFile::FromBytes(bytes);
  for (auto _ : state) {
    wax::FMEHEADER headers = wax::ReadFrameHeaders(file, table, image.frameCount);
    benchmark::DoNotOptimize(headers.fme.data());
  }
  state.SetItemsProcessed(state.iterations() * bench::kLargestFrameCount);
}
BENCHMARK(ReadHeadersLargestCount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
