// The main sequence in-process: a fake display, a fake survey and a file system in memory, so that
// every end of a run, the faults among them, is seen on the console with its exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/fault.h"
#include "display/console.h"
#include "display/graphics.h"
#include "driver/command_line.h"
#include "driver/main_sequence.h"
#include "support/fake_detections.h"
#include "support/fake_display.h"
#include "support/fake_file_system.h"
#include "waxgen/wax_builder.h"

namespace torven::driver {
namespace {

using testing::FakeDetections;
using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::kEsc;
using testing::kF1;

// Ends with its newline, so expectations append the next row directly and the last test can cut
// the title off by its size.
const std::string kTitleLine = "TORVEN Varnu 95\n";

// A WAX file of `frameCount` small frames.
std::vector<uint8_t> SmallWax(int frameCount) {
  // Four different colours in a 2 x 2 picture, small enough that no frame is rejected; the frames
  // are all alike.
  const waxgen::Picture picture{2, 2, {1, 2, 3, 4}};
  return waxgen::BuildWax(waxgen::SimpleWax(
      std::vector<waxgen::WaxFrame>(static_cast<size_t>(frameCount), waxgen::WaxFrame{picture})));
}

struct Outcome {
  // Starts at -1, which no case expects, so a status that was never set cannot pass.
  int status = -1;
  std::string screen;
  int waits = 0;
};

// Runs TORVEN on `disk` as main() does: a fault goes to ShowFault.
Outcome RunOn(FakeFileSystem& disk, const std::vector<std::string>& keys,
              const std::string& tail = "small.wax", FakeDetections detections = {}) {
  display::Console console;
  display::Graphics graphics;
  // Keys as a script gives them, so that the system check throws none away.
  FakeDisplay display(keys, false);
  Outcome outcome;
  try {
    outcome.status = RunTorven(tail, console, graphics, display, detections, disk);
  } catch (const Fault& fault) {
    // RunTorven lets a Fault out instead of reporting it. ShowFault gets the same console,
    // graphics and display, so the screen and waits taken below cover the run and its ending
    // together.
    outcome.status = ShowFault(fault, console, graphics, display);
  }
  outcome.screen = display::ConsoleText(console);
  outcome.waits = display.waits;
  return outcome;
}

std::string Summary(int pacFiles, int saved) {
  // Holds only for runs without rejected frames, as that count is fixed at 0. Summary(1, 3) ends
  // with the row " 1 PAC files created 3 total frames saved".
  return kTitleLine + " 0 frames were rejected.\n " + std::to_string(pacFiles) +
         " PAC files created " + std::to_string(saved) + " total frames saved\n";
}

// Each input is missing once while the other is present; then both are there and the key decides:
// ESC leaves the disk as it was, F1 turns the three frames into 1.PAC. Messages show the command
// line's small.wax as SMALL.WAX, while the file on disk keeps its own case.
TEST(RunTorven, MainPaths) {
  struct Case {
    const char* name;
    bool wax;
    bool palette;
    std::vector<std::string> keys;
    int status;
    std::string screen;
    std::vector<std::string> names;  // in the working directory afterwards
  };
  for (const Case& c :
       {Case{"no WAX file",
             false,
             true,
             {kEsc},
             1,
             kTitleLine + "SMALL.WAX does not exist\n",
             {"RAREDEV.PAL"}},
        {"no palette",
         true,
         false,
         {kEsc},
         1,
         kTitleLine + "RAREDEV.PAL does not exist\n",
         {"small.wax"}},
        {"ESC", true, true, {kEsc}, 0, Summary(0, 0), {"RAREDEV.PAL", "small.wax"}},
        {"F1", true, true, {kF1}, 0, Summary(1, 3), {"1.PAC", "RAREDEV.PAL", "small.wax"}}}) {
    FakeFileSystem disk;
    if (c.wax) disk.AddFile("small.wax", SmallWax(3));
    if (c.palette) disk.AddFile("RAREDEV.PAL", waxgen::DemoPalette());
    const Outcome outcome = RunOn(disk, c.keys);
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(outcome.screen, c.screen) << c.name;
    EXPECT_EQ(disk.Names(), c.names) << c.name;
    // A missing file ends the run before any key is asked for, even though ESC is at hand.
    EXPECT_EQ(outcome.waits, c.status == 0 ? 1 : 0) << c.name << ": the browser's key only";
    EXPECT_EQ(disk.OpenCount(), 0u) << c.name;
  }
}

TEST(RunTorven, AMachineThatFailsTheCheckEndsWithStatusOne) {
  FakeFileSystem disk;
  FakeDetections detections;
  // Below the 386 that the message asks for. The disk is empty as well, so the machine check has
  // to speak before a missing file does.
  detections.cpuClass = 286;
  const Outcome outcome = RunOn(disk, {kEsc}, "small.wax", detections);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.screen.find("Need 386 or better"), std::string::npos) << outcome.screen;
}

// 40 frames make two PAC files; the disk has room for the first only.
TEST(RunTorven, FaultsWhilePublishingShowOneLineAndKeepTheFilesWritten) {
  // At 32 frames to a PAC file, 40 frames fill the first and leave 8 for the second.
  const std::vector<uint8_t> wax = SmallWax(40);
  const std::vector<uint8_t> palette = waxgen::DemoPalette();
  auto Fill = [&](FakeFileSystem& disk) {
    disk.AddFile("small.wax", wax);
    disk.AddFile("RAREDEV.PAL", palette);
  };
  // A run without trouble comes first: it gives the size of 1.PAC, from which the small disk is
  // measured, and the bytes that 1.PAC must still have after a fault.
  FakeFileSystem roomy;
  Fill(roomy);
  ASSERT_EQ(RunOn(roomy, {kF1}).screen, Summary(2, 40));
  const int64_t firstPac = static_cast<int64_t>(roomy.Bytes("1.PAC")->size());

  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the room is handed in as an
    // argument.
    void (*breakDisk)(FakeFileSystem& disk, int64_t room);
    std::string line;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"a disk that fills",
                             [](FakeFileSystem&disk, int64_t room) { disk.capacityBytes = room; },
                             "PAC file cannot be written: No space left on device",
                             {"1.PAC", "RAREDEV.PAL", "small.wax"}},
                        {"a working directory that vanishes",
                         [](FakeFileSystem&disk, int64_t) {
                           int links = 0;
                           // The closure keeps its own count between calls. The first LinkAt gives
                           // 1.PAC its name; at the second, for 2.PAC, the working directory goes
                           // away, hence the empty list of names.
                           disk.beforeCall = [&disk, links](std::string_view call) mutable {
                             if (call == "LinkAt" && ++links == 2) disk.Remove(".");
                             return 0;
                           };
                         },
                         "2.PAC cannot be written: No such file or directory",
                         {}}}) {
    FakeFileSystem disk;
    Fill(disk);
    // The input files use up capacity too. Beyond them and 1.PAC only 100 bytes remain, too few
    // for 2.PAC, so the first file is written whole and the second fails.
    c.breakDisk(disk, static_cast<int64_t>(wax.size() + palette.size()) + firstPac + 100);
    const Outcome outcome = RunOn(disk, {kF1});
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.screen, kTitleLine + c.line + "\n") << c.name;
    EXPECT_EQ(outcome.waits, 1) << c.name << ": the browser's key only";
    EXPECT_EQ(disk.Names(), c.names) << c.name;
    if (!c.names.empty()) {
      EXPECT_EQ(disk.Bytes("1.PAC"), roomy.Bytes("1.PAC")) << c.name;
    }
    EXPECT_EQ(disk.OpenCount(), 0u) << c.name;
  }
}

// A stop shows nothing and gives 128 + 15 = 143. Faults in reading or writing put one line under
// the title and return without a key, with status 1 or 2. Run-time errors leave the title out, add
// what was being done if the fault names it, and wait for a key.
TEST(ShowFault, EachKindEndsItsOwnWay) {
  struct Case {
    Fault fault;
    int status;
    std::string screen;
    int waits;
  };
  for (const Case& c :
       {Case{Fault::Stopped(15), 143, "", 0},
        {Fault(FaultKind::kCannotWrite, "PAC file cannot be written: File too large"), 2,
         kTitleLine + "PAC file cannot be written: File too large\n", 0},
        {Fault(FaultKind::kCannotRead, "SMALL.WAX cannot be opened: Permission denied"), 1,
         kTitleLine + "SMALL.WAX cannot be opened: Permission denied\n", 0},
        {Fault(FaultKind::kRunTime, kIllegalFunctionCall, "decoding frame 12"), 2,
         "Illegal function call while decoding frame 12\nHit any key to return to system\n", 1},
        {Fault(FaultKind::kRunTime, kOutOfStringSpace), 2,
         "Out of string space\nHit any key to return to system\n", 1}}) {
    display::Console console;
    display::Graphics graphics;
    // Starts in graphics mode, so the console text must come out right even when a picture was up.
    graphics.EnterGraphicsMode();
    FakeDisplay display({kEsc});
    EXPECT_EQ(ShowFault(c.fault, console, graphics, display), c.status) << c.fault.message;
    EXPECT_EQ(display::ConsoleText(console), c.screen) << c.fault.message;
    EXPECT_EQ(display.waits, c.waits) << c.fault.message;
  }
}

// The rows of `text` (a screen's text after its title line), rejoined with blanks: the message
// again when it was broken between words only. Fails when a row is wider than the screen.
std::string Rejoined(const std::string& text, int& rows) {
  std::string joined;
  rows = 0;
  // A final newline moves `start` to the end of the text, so it adds no empty row: "ab cd\nef\n"
  // gives "ab cd ef" and 2 rows. A word cut in two would come back with a blank inside and differ
  // from the message.
  for (size_t start = 0; start < text.size(); ++rows) {
    const size_t end = text.find('\n', start);
    const std::string row = text.substr(start, end - start);
    EXPECT_LE(row.size(), 80u) << row;
    joined += (rows == 0 ? "" : " ") + row;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return joined;
}

TEST(ShowFault, OurMessagesFitTheScreenOrBreakBetweenWords) {
  // Each of TORVEN's own messages at its longest: the largest counts, the longest reasons the
  // system gives, a long name.
  const std::string name = "SPRITES\\MONSTERS\\LARGE\\WALKING.WAX";
  const std::string reason = "Transport endpoint is not connected";
  struct Case {
    Fault fault;
    // Only true is checked; false leaves the number of rows open.
    bool oneRow;  // it fits the screen's width
  };
  for (const Case& c : {
           // This text has 79 characters, one less than the screen's width.
           Case{Fault(FaultKind::kCannotWrite,
                      "All 200 PAC file names (1.PAC to 200.PAC) are taken; 199 PAC files were "
                      "written"),
                true},
           {Fault(FaultKind::kCannotWrite, "200.PAC cannot be written: " + reason), true},
           {Fault(FaultKind::kCannotWrite,
                  "PAC file cannot be created in the working directory: " + reason),
            false},
           {Fault(FaultKind::kCannotRead, name + " cannot be read: " + reason), false},
           {Fault(FaultKind::kCannotRead, name + " cannot be opened: it is not a regular file"),
            false},
           {Fault(FaultKind::kUnusableWax,
                  name + " cannot be used: a sequence offset (-2147483648) points outside the "
                         "first 64768 bytes"),
            false},
           {Fault(FaultKind::kUnusableWax,
                  name + " cannot be used: it lists 32767 distinct frame offsets, more than its "
                         "frame count 32766 allows"),
            false},
           {Fault(FaultKind::kRunTime, kIllegalFunctionCall, "decoding frame 32767"), true},
           {Fault(FaultKind::kRunTime, "Resource temporarily unavailable"), true},
       }) {
    display::Console console;
    display::Graphics graphics;
    FakeDisplay display({kEsc});
    ShowFault(c.fault, console, graphics, display);
    std::string screen = display::ConsoleText(console);
    for (const std::string& around :
         {kTitleLine, std::string("Hit any key to return to system\n")}) {
      // Title and prompt are cut where present, since a fault shows one or the other; just the
      // message is left.
      if (const size_t at = screen.find(around); at != std::string::npos) {
        screen.erase(at, around.size());
      }
    }
    int rows = 0;
    EXPECT_EQ(Rejoined(screen, rows), c.fault.Text()) << screen;
    if (c.oneRow) {
      EXPECT_EQ(rows, 1) << screen;
    }
  }
  // And the line for an entry that is no file, here a directory.
  FakeFileSystem disk;
  disk.AddDirectory("sprites");
  disk.AddDirectory("sprites/monsters-of-the-northern-caves");
  disk.AddDirectory("sprites/monsters-of-the-northern-caves/walking-in-large-groups.wax");
  disk.AddFile("RAREDEV.PAL", waxgen::DemoPalette());
  const std::string tail = "sprites\\monsters-of-the-northern-caves\\walking-in-large-groups.wax";
  const Outcome outcome = RunOn(disk, {kEsc}, tail);
  EXPECT_EQ(outcome.status, 1);
  int rows = 0;
  EXPECT_EQ(Rejoined(outcome.screen.substr(kTitleLine.size()), rows),
            TakeWaxFileName(tail) + " is not a regular file");
  // The path's 66 characters and the 22 after it make 88, more than a row of 80 holds.
  EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace torven::driver
