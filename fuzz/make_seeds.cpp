// Writes the seed corpus of the WAX reading and console fuzz targets: small files from the
// project's generator, and variants that reach each limit of the walk and the decoder.
// Usage: fuzz_seeds CORPUS_DIR (writes CORPUS_DIR/wax_reading and CORPUS_DIR/console).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wax/wax_layout.h"
#include "waxgen/wax_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace torven::waxgen;
using Bytes = std::vector<uint8_t>;
using namespace torven::wax::layout;

// In a file of one action and one sequence: where they and the first FME header lie.
constexpr int64_t kFirstAction = kHeaderBytes;
constexpr int64_t kFirstFme = kHeaderBytes + kActionBytes + kSequenceBytes;

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Picture Stripes(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(static_cast<uint8_t>((x + y) % 3 * 40));
  }
  return picture;
}

WaxFrame Frame(int width, int height, CellCoding coding) {
  WaxFrame frame;
  frame.picture = Stripes(width, height);
  frame.coding = coding;
  return frame;
}

// The byte offset of frame 1's cell in a SimpleWax file: the FMENDX of the first FME header.
size_t FirstCell(const Bytes& file) {
  size_t sequence = static_cast<size_t>(file[kFirstAction + kSequenceSlotsAt] |
                                        file[kFirstAction + kSequenceSlotsAt + 1] << 8);
  size_t fme =
      static_cast<size_t>(file[sequence + kFrameSlotsAt] | file[sequence + kFrameSlotsAt + 1] << 8);
  return static_cast<size_t>(file[fme + kFmeCellAt] | file[fme + kFmeCellAt + 1] << 8);
}

void WaxSeeds(const fs::path& dir) {
  const Bytes plain =
      BuildWax(SimpleWax({Frame(3, 2, CellCoding::kPlain), Frame(1, 1, CellCoding::kPlain),
                          Frame(0, 4, CellCoding::kPlain)}));
  const Bytes coded =
      BuildWax(SimpleWax({Frame(5, 7, CellCoding::kCoded), Frame(2, 9, CellCoding::kCoded)}));
  Write(dir / "plain", plain);
  Write(dir / "coded", coded);
  Write(dir / "empty", {});
  Write(dir / "zeros", Bytes(200, 0));
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Write(dir / ("generated-" + std::to_string(seed)), BuildWax(GeneratedWax(6, 10, seed)));
  }
  Write(dir / "generated-large", BuildWax(GeneratedWax(2, 40, 9)));
  // Frames past the screen, for the whole-frame decoder.
  Write(
      dir / "whole-wide",
      BuildWax(SimpleWax({Frame(400, 3, CellCoding::kCoded), Frame(120, 20, CellCoding::kPlain)})));

  // Several actions naming shared sequences; a frame listed twice; a cell shared by two frames.
  WaxDescription shared =
      SimpleWax({Frame(4, 4, CellCoding::kCoded), Frame(2, 2, CellCoding::kPlain)});
  shared.frames.push_back(shared.frames[0]);
  shared.frames.back().shareCellOf = 0;
  shared.frames.back().fmeId1 = 1;  // rejected
  shared.sequences.push_back({2, 0, -1, 1});
  shared.actions = {{0, 1, 0}, {1}, {0}};
  Write(dir / "shared", BuildWax(shared));

  // Limits of the walk (frame counts, action offsets) and of the decoder (sizes, data sizes and
  // column tables out of range).
  const size_t plainCell = FirstCell(plain);
  const size_t codedCell = FirstCell(coded);
  struct Poke {
    const char* name;
    const Bytes* base;
    size_t offset;
    int32_t value;
  };
  const Poke pokes[] = {
      {"frame-count-negative", &plain, kFrameCountAt, -1},
      {"frame-count-huge", &plain, kFrameCountAt, 40000},
      {"frame-count-too-small", &coded, kFrameCountAt, 0},
      {"action-outside-image", &plain, kActionTableAt, 70000},
      {"action-negative", &plain, kActionTableAt, -400},
      {"action-odd", &plain, kActionTableAt, 162},
      {"action-zero", &plain, kActionTableAt, 0},
      {"plain-size-99", &plain, plainCell, 99},
      {"plain-size-100", &plain, plainCell + 4, 100},
      {"plain-size-negative", &plain, plainCell, -3},
      {"plain-product-wraps", &plain, plainCell, 0x00000101},
      {"plain-cell-negative", &plain, kFirstFme + kFmeCellAt, -24},
      {"plain-cell-past-end", &plain, kFirstFme + kFmeCellAt, 1 << 20},
      {"coded-datasze-negative", &coded, codedCell + kDataSizeAt, 0x8000},
      {"coded-datasze-big", &coded, codedCell + kDataSizeAt, 32767},
      {"coded-column-before", &coded, codedCell + kCellDataAt + 4, -1000},
      {"coded-column-beyond", &coded, codedCell + kCellDataAt + 4, 5000},
      {"coded-column-wraps", &coded, codedCell + kCellDataAt + 4, INT32_MIN},
      {"coded-high-halves", &coded, codedCell, 0x7FFF0005},
      {"coded-size-x-99", &coded, codedCell, 99},
      {"fmeid1-positive", &coded, kFirstFme + kFmeId1At, 1},
  };
  for (const Poke& poke : pokes) {
    Bytes file = *poke.base;
    PokeS32(file, poke.offset, poke.value);
    Write(dir / poke.name, file);
  }

  // Sequence records that overlap, four bytes apart, over one shared run of frame offsets.
  Bytes overlap = plain;
  const int32_t run = 2000;
  PokeS32(overlap, kFrameCountAt, 8 * 32 + 40);
  for (int j = 0; j < 8; ++j)
    PokeS32(overlap, kFirstAction + kSequenceSlotsAt + 4 * j, run - kFrameSlotsAt + 4 * j);
  for (int k = 0; k < 40; ++k) PokeS32(overlap, run + 4 * k, kFirstFme + 32 * (k % 3));
  Write(dir / "sequences-overlap", overlap);
}

// Console inputs: each byte chooses an item, the following bytes its arguments.
void ConsoleSeeds(const fs::path& dir) {
  auto text = [](std::string s) { return Bytes(s.begin(), s.end()); };
  Bytes title = {4, 1, 1, 5, 3, 1, 0, 15};
  const Bytes words = text("TORVEN Varnu 95");
  title.insert(title.end(), words.begin(), words.end());
  title.push_back(1);
  Write(dir / "title", title);
  Write(dir / "numbers",
        text(std::string("\x01\x80\x00\x00\x00\x01\x7f\xff\xff\xff\x01\x00\x00\x00\x00", 15)));
  Write(dir / "tabs",
        text(std::string("\x02\x14\x02\x0a\x02\x00\x02\x51\x03\x80\x00\x00\x00\x03\x7f\xff\xff\xff",
                         18)));
  Bytes scroll;
  for (int i = 0; i < 30; ++i) {
    const Bytes line = {0, 5, 1, 'r', 'o', 'w', '!', '!'};
    scroll.insert(scroll.end(), line.begin(), line.end());
  }
  Write(dir / "scroll", scroll);
  Bytes row25 = text(std::string("\x04\x01\x18\x01\x00\x50", 6));
  row25.insert(row25.end(), 80, 'x');
  row25.push_back(1);
  Write(dir / "row-25", row25);
  Bytes longText = {0, 0xF4, 0x10, 1};
  longText.insert(longText.end(), 272, 0xDB);
  Write(dir / "long-text", longText);
  uint32_t state = 12345;
  for (int seed = 1; seed <= 6; ++seed) {
    Bytes bytes;
    for (int i = 0; i < 300; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes.push_back(static_cast<uint8_t>(state >> 24));
    }
    Write(dir / ("random-" + std::to_string(seed)), bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  fs::create_directories(corpus / "wax_reading");
  fs::create_directories(corpus / "console");
  WaxSeeds(corpus / "wax_reading");
  ConsoleSeeds(corpus / "console");
  return 0;
}
