// The demo file converted by the real program with scripted keys: the summary, and PAC files that
// read back to the pictures drawn into the WAX file. Also what a full or read-only disk does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pac/pac_reader.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven {
namespace {

using testing::RunProgram;
using testing::ScratchDir;

const std::string kF1 = "\033OP";

/// The pictures of the frames the conversion takes, in frame-number order: the walk's order
/// (distinct sequences as the actions first name them, slots in order), rejected frames left out.
std::vector<const waxgen::Picture*> AcceptedPictures(const waxgen::WaxDescription& wax) {
  std::vector<int> sequences;
  for (const auto& action : wax.actions) {
    for (int s : action) {
      if (s >= 0 && std::find(sequences.begin(), sequences.end(), s) == sequences.end()) {
        sequences.push_back(s);
      }
    }
  }
  std::vector<const waxgen::Picture*> pictures;
  for (int s : sequences) {
    for (int f : wax.sequences[s]) {
      if (f < 0) continue;
      const waxgen::WaxFrame& frame = wax.frames[f];
      const waxgen::Picture& picture =
          frame.shareCellOf >= 0 ? wax.frames[frame.shareCellOf].picture : frame.picture;
      if (frame.fmeId1 <= 0 && picture.width <= 99 && picture.height <= 99) {
        pictures.push_back(&picture);
      }
    }
  }
  return pictures;
}

TEST(Demo, ConvertsToPacFilesHoldingItsPictures) {
  ScratchDir dir;
  const waxgen::WaxDescription demo = waxgen::DemoWax();
  dir.Write("DEMO.WAX", waxgen::BuildWax(demo));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  const auto pictures = AcceptedPictures(demo);
  ASSERT_GT(pictures.size(), 0u);
  ASSERT_LT(pictures.size(), 32u);

  auto result = RunProgram("torven", {"demo.wax"}, dir.path(), kF1);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            "TORVEN Varnu 95\n 4 frames were rejected.   Sizex or sizey too large for DRAVIK\n"
            " 1 PAC files created " +
                std::to_string(pictures.size()) + " total frames saved\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.PAC", "DEMO.WAX", "RAREDEV.PAL"}));

  const std::vector<uint8_t> bytes = dir.Read("1.PAC");
  const pac::PacContents pac = pac::ReadPac(bytes);
  EXPECT_EQ(pac::FirstProblem(pac), nullptr);
  ASSERT_EQ(pac.records.size(), pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const waxgen::Picture& picture = *pictures[i];
    const pac::PacBlock& block = pac.records[i].block;
    ASSERT_EQ(block.width, picture.width + 1) << "slot " << i + 1;
    ASSERT_EQ(block.height, picture.height + 1) << "slot " << i + 1;
    // The block's first row and column lie just outside the frame: colour 0.
    for (int x = 0; x < block.width; ++x) EXPECT_EQ(block.At(x, 0), 0);
    for (int y = 0; y < block.height; ++y) EXPECT_EQ(block.At(0, y), 0);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        ASSERT_EQ(block.At(x + 1, y + 1), picture.At(x, y))
            << "slot " << i + 1 << " at " << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(std::equal(pac.palette.begin(), pac.palette.end(), waxgen::DemoPalette().begin()));
}

/// Runs the demo conversion on a small file system of its own (a private mount namespace), set up
/// by `prepare` (shell commands run in it after the files are copied in); prints what is left.
testing::ProgramResult ConvertOnOwnFileSystem(const std::string& prepare) {
  ScratchDir dir;
  dir.Write("DEMO.WAX", waxgen::BuildWax(waxgen::DemoWax()));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  std::filesystem::create_directory(dir.path() / "disk");
  const std::string script =
      "set -e; cd '" + dir.path().string() +
      "'; mount -t tmpfs -o size=52k tmpfs disk; cp DEMO.WAX RAREDEV.PAL disk/; cd disk; " +
      prepare + "; set +e; '" + testing::ProgramPath("torven").string() +
      "' DEMO.WAX; echo \"status $?\"; ls -A";
  return RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script}, dir.path(), kF1);
}

bool HaveMountNamespaces() {
  ScratchDir dir;
  return RunProgram("/usr/bin/unshare", {"-rm", "true"}, dir.path()).exitStatus == 0;
}

TEST(Demo, FullOrReadOnlyDiskIsReportedAndLeavesNothingBehind) {
  if (!HaveMountNamespaces()) GTEST_SKIP() << "no private mount namespaces here";
  struct Case {
    std::string prepare;
    std::string line;
  };
  for (const Case& c :
       {Case{"true", "PAC file cannot be written: No space left on device"},
        Case{"mount -o remount,ro tmpfs .",
             "PAC file cannot be created in the working directory: Read-only file system"}}) {
    auto result = ConvertOnOwnFileSystem(c.prepare);
    EXPECT_NE(result.standardOutput.find("TORVEN Varnu 95\n" + c.line + "\n"), std::string::npos)
        << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("status 2\nDEMO.WAX\nRAREDEV.PAL\n"), std::string::npos)
        << result.standardOutput;
  }
}

}  // namespace
}  // namespace torven
