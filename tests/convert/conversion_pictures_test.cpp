// What the user watches during a conversion: the pictures the display is given, each showing the
// frame drawn at that moment with its own caption, and the run's last frame before the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "convert/conversion.h"
#include "display/console.h"
#include "pac/pac_reader.h"
#include "support/fake_display.h"
#include "support/run_program.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::convert {
namespace {

using display::Graphics;
using pac::PacFileName;

constexpr const char* kWaxName = "FILE.WAX";

// Frames of many sizes (`large`: 90 to 99 pixels a side) and both codings, their colours
// differing from frame to frame.
std::vector<waxgen::WaxFrame> Frames(int count, bool large) {
  std::vector<waxgen::WaxFrame> frames;
  for (int i = 0; i < count; ++i) {
    const int base = large ? 90 : 1;
    waxgen::Picture picture{base + i % 9, base + i % 7, {}};
    for (int p = 0; p < picture.width * picture.height; ++p)
      picture.pixels.push_back(static_cast<uint8_t>(16 + (i * 11 + p) % 200));
    frames.push_back(waxgen::Frame(
        std::move(picture), i % 2 != 0 ? waxgen::CellCoding::kCoded : waxgen::CellCoding::kPlain));
  }
  return frames;
}

std::string Caption(int slot, int fileFrameCount) {
  return "Frame" + display::NumberText(slot) + " of" + display::NumberText(fileFrameCount) + "  ";
}

struct Watched {
  std::vector<Graphics> pictures;
  int shows = 0;
  std::vector<Graphics> later;                 // the screens the display was told of ahead
  std::vector<std::vector<uint8_t>> pacFiles;  // 1.PAC, 2.PAC, …
};

// A display on which every `every`-th ask finds a picture due (0: none).
std::function<bool()> DueEvery(int every) {
  return [every, asks = 0]() mutable { return every > 0 && ++asks % every == 0; };
}

// Converts `frameCount` frames in a scratch directory with a display whose pictures are due as
// `due` says, and which shows pictures to someone when `presented`.
Watched Convert(int frameCount, std::function<bool()> due, int workers, bool large = false,
                bool presented = false) {
  testing::ScratchDir scratch;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  const std::vector<uint8_t> wax = waxgen::BuildWax(waxgen::SimpleWax(Frames(frameCount, large)));
  scratch.Write(kWaxName, wax);
  const wax::WaxContents contents = wax::ReadWax(wax, kWaxName);
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);

  Graphics graphics;
  testing::FakeDisplay display;
  display.watched = &graphics;
  display.due = std::move(due);
  display.showsPictures = presented;
  WorkerThreads threads(workers);
  const ConversionCounts counts = RunConversion(graphics, display, contents.headers,
                                                contents.frameCount, wax, palette, &threads);
  std::filesystem::current_path(previous);
  EXPECT_EQ(counts.savedCount, frameCount);

  Watched run{std::move(display.pictures), display.shows, std::move(display.later), {}};
  for (int file = 1; file <= counts.pacFileCount; ++file)
    run.pacFiles.push_back(scratch.Read(PacFileName(file)));
  return run;
}

// True when the picture shows the frame of `record` centred on the screen with the caption of
// its slot in a file of `fileFrameCount` frames.
bool Shows(const Graphics& picture, const pac::PacFrameRecord& record, int fileFrameCount) {
  const int16_t sizeX = record.block.sizeX, sizeY = record.block.sizeY;
  const auto originX = static_cast<int32_t>(RoundHalfEven((320 - sizeX) / 2.0));
  const auto originY = static_cast<int32_t>(RoundHalfEven((200 - sizeY) / 2.0));
  Graphics shown = picture;
  std::vector<uint8_t> block(record.blockBuffer.size(), 0);
  shown.GetBlock(originX, originY, originX + sizeX, originY + sizeY, block);
  if (!std::equal(block.begin(), block.end(), record.blockBuffer.begin())) return false;

  const std::string caption = Caption(record.slot, fileFrameCount);
  Graphics expected;
  expected.EnterGraphicsMode();
  expected.DrawText(15, 0, caption, 100, 185);
  for (int y = 185; y < 185 + 14; ++y) {
    for (int x = 100; x < 100 + 8 * static_cast<int>(caption.size()); ++x) {
      if (picture.Pixel(x, y) != expected.Pixel(x, y)) return false;
    }
  }
  return true;
}

// The position in the run (from 1) of the frame that the picture shows with its own caption; 0
// when it shows none so.
int ShownPosition(const Graphics& picture, const std::vector<pac::PacContents>& pacs) {
  for (size_t file = 0; file < pacs.size(); ++file) {
    for (const pac::PacFrameRecord& record : pacs[file].records) {
      if (Shows(picture, record, pacs[file].recordCount))
        return static_cast<int>(file) * 32 + record.slot;
    }
  }
  return 0;
}

TEST(ConversionPictures, EachShowsAFrameWithItsCaptionAndTheLastShowsTheRunsLastFrame) {
  struct Case {
    int frames;
    int dueEvery;  // the display finds a picture due on every dueEvery-th ask; 0: never
    int workers;
    bool presented =
        false;  // pictures go to someone: the run ends on a frame even when none was due
  };
  const std::vector<std::vector<uint8_t>> unwatched = Convert(70, DueEvery(0), 1).pacFiles;
  for (const Case& c :
       {Case{70, 1, 0}, Case{70, 3, 0}, Case{70, 1, 1}, Case{70, 1, 4}, Case{70, 3, 1},
        Case{70, 2, 3}, Case{64, 1, 2}, Case{3, 1, 1}, Case{70, 0, 2}, Case{70, 0, 2, true},
        Case{70, 3, 0, true}, Case{70, 1, 4, true}, Case{3, 1, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, due every " + std::to_string(c.dueEvery) +
                 ", " + std::to_string(c.workers) + " workers");
    const Watched run = Convert(c.frames, DueEvery(c.dueEvery), c.workers, false, c.presented);
    if (c.frames == 70) {
      EXPECT_EQ(run.pacFiles, unwatched);
    }

    // The first picture is the screen coming up, blank.
    ASSERT_FALSE(run.pictures.empty());
    EXPECT_TRUE(std::all_of(run.pictures[0].Pixels().begin(), run.pictures[0].Pixels().end(),
                            [](uint8_t pixel) { return pixel == 0; }));
    if (c.dueEvery == 0 && !c.presented) {
      EXPECT_EQ(run.pictures.size(), 1u);
      EXPECT_EQ(run.shows, 0);
      continue;
    }
    if (c.dueEvery == 0) {
      EXPECT_EQ(run.pictures.size(), 2u);
      EXPECT_EQ(run.shows, 1);
    }
    if (c.dueEvery == 1) {
      EXPECT_GE(run.pictures.size(), 2u);
    }
    // The conversion starts with its first frame and only goes forward, and the last picture
    // (made and sent whole when it was not due anyway) shows the run's last frame.
    std::vector<pac::PacContents> pacs;
    for (const std::vector<uint8_t>& bytes : run.pacFiles) pacs.push_back(pac::ReadPac(bytes));
    int before = 0;
    for (size_t i = 1; i < run.pictures.size(); ++i) {
      const int position = ShownPosition(run.pictures[i], pacs);
      if (i == 1 && c.dueEvery != 0) {
        EXPECT_EQ(position, 1);
      }
      EXPECT_GT(position, before) << "picture " << i << " of " << run.pictures.size() - 1;
      before = position;
    }
    if (run.pictures.size() > 1) {
      EXPECT_EQ(before, c.frames);
    }
    EXPECT_LE(run.shows, 1);
    // Shown to someone, the last picture is told of ahead, as the screen then holds it exactly,
    // whatever frames were drawn and cleared before: so it can be made meanwhile.
    EXPECT_EQ(run.later.size(), c.presented ? 1u : 0u);
    if (c.presented && run.shows == 1) {
      const Graphics& last = run.pictures.back();
      ASSERT_FALSE(run.later.empty());
      EXPECT_TRUE(std::ranges::equal(run.later[0].Pixels(), last.Pixels()));
      EXPECT_EQ(run.later[0].Palette(), last.Palette());
      EXPECT_EQ(run.later[0].LastText().text, last.LastText().text);
    }
  }
}

}  // namespace
}  // namespace torven::convert
