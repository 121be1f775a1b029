/*
 * Drives CheckSystemRequirements with a made-up machine and checks what it prints, what it returns
 * and what it does to the screen and the waiting keys. A Machine holds the answers, FakeDetections
 * hands them out and logs each question, and the console model shows the resulting text. The table
 * test covers the limits of the individual requirements; the tests after it cover row positions,
 * narrowing of large values, colours and keys typed ahead.
 */
#include "syscheck/system_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_display.h"

namespace torven::syscheck {
namespace {

// A machine as the survey sees it; it notes the order in which it is asked.
struct Machine {
  // The defaults meet the requirements, so a case changes only what it is about. Field order
  // matters, as some tests fill the struct by position: Machine{86, 0, 0, 0, 0, 0} leaves
  // `processors` at its default of 1.
  int cpu = 586;
  int mouse = 2;
  int card = 16;
  int videoKb = 1024;
  int xmsKb = 4096;
  int handles = 32;
  int processors = 1;
};

// Logs a name for each call before answering, so a test can compare `calls` with the expected
// order of questions.
class FakeDetections final : public Detections {
 public:
  explicit FakeDetections(Machine machine) : machine_(machine) {}
  int GetCpuClass() override { return Note("cpu", machine_.cpu); }
  int IdentifyVideoCard() override { return Note("card", machine_.card); }
  int GetVideoMemory() override { return Note("video", machine_.videoKb); }
  int DetectMouse() override { return Note("mouse", machine_.mouse); }
  // Two results leave through references, so this one logs itself instead of going through Note.
  void SurveyExtendedMemory(int& freeKb, int& handles) override {
    calls.push_back("xms");
    freeKb = machine_.xmsKb;
    handles = machine_.handles;
  }
  int CountProcessors() override { return Note("processors", machine_.processors); }
  std::vector<std::string> calls;

 private:
  int Note(const char* what, int value) {
    calls.push_back(what);
    return value;
  }
  Machine machine_;
};

const std::string kCpu = "Need 386 or better\n";
const std::string kMouse = "Need mouse loaded to run\n";
const std::string kCard = "Can't ID Videocard\n";
const std::string kXms = "Need 1024k SIMM or onboard ram memory to run\n";
const std::string kHandles = "Need 2 xms handles. Reconfigure in Config.sys\n";
const std::string kVideo = "Need 1meg video memory to run\n";
const std::string kStarting = "Program is now starting\n";
const std::string kRefused =
    "All system requirements have not been met. Can't run program.\n"
    "If all requirements have been met but this prog still will\n"
    "not run, send in DRAVIK.LOG for evaluation. Sorry\n";

// `failures` carries the verdict as well as the text: the test takes an empty string to mean that
// a survey must come back.
struct Case {
  const char* name;
  Machine machine;
  std::string failures;  // the requirement lines expected, in order; empty when the check passes
};

// Starts from the default machine and applies one change. The parameter is a plain function
// pointer, so the lambdas passed in must not capture anything.
Machine With(void (*change)(Machine&)) {
  Machine machine;
  change(machine);
  return machine;
}

// Cases sit on both sides of the limits: 1024 kB of xms fails and 1025 passes, card codes 1 and 20
// pass while 0 and 21 fail. The values beyond 16 bits would show a wrap: 65536 + 100 cut to 16
// bits is 100, which would fail the xms test. The table copies the message strings, so it must
// stay below them to be initialised after them.
const Case kCases[] = {
    {"everything met", Machine{}, ""},
    {"286", With([](Machine& m) { m.cpu = 286; }), kCpu},
    {"386", With([](Machine& m) { m.cpu = 386; }), ""},
    {"486", With([](Machine& m) { m.cpu = 486; }), ""},
    {"no mouse", With([](Machine& m) { m.mouse = 0; }), kMouse},
    {"card unknown", With([](Machine& m) { m.card = 0; }), kCard},
    {"card code 21", With([](Machine& m) { m.card = 21; }), kCard},
    {"card code -1", With([](Machine& m) { m.card = -1; }), kCard},
    {"card code 1", With([](Machine& m) { m.card = 1; }), ""},
    {"card code 20", With([](Machine& m) { m.card = 20; }), ""},
    {"xms 1024 kB", With([](Machine& m) { m.xmsKb = 1024; }), kXms},
    {"xms 1025 kB", With([](Machine& m) { m.xmsKb = 1025; }), ""},
    {"xms 32768 kB", With([](Machine& m) { m.xmsKb = 32768; }), ""},
    {"xms 65535 kB", With([](Machine& m) { m.xmsKb = 65535; }), ""},
    {"xms beyond 16 bits", With([](Machine& m) { m.xmsKb = 65536 + 100; }), ""},
    {"one handle", With([](Machine& m) { m.handles = 1; }), kHandles},
    {"two handles", With([](Machine& m) { m.handles = 2; }), ""},
    {"video 512 kB", With([](Machine& m) { m.videoKb = 512; }), kVideo},
    {"video 768 kB", With([](Machine& m) { m.videoKb = 768; }), ""},
    {"video 32768 kB", With([](Machine& m) { m.videoKb = 32768; }), ""},
    {"video beyond 16 bits", With([](Machine& m) { m.videoKb = 100000; }), ""},
    {"no extended-memory driver", With([](Machine& m) { m.xmsKb = m.handles = 0; }),
     kXms + kHandles},
    {"no adapter", With([](Machine& m) { m.card = m.videoKb = 0; }), kCard + kVideo},
    {"nothing met", Machine{86, 0, 0, 0, 0, 0}, kCpu + kMouse + kCard + kXms + kHandles + kVideo},
};

TEST(CheckSystemRequirements, PrintsEveryFailingLineAndDecides) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    display::Console console;
    testing::FakeDisplay keys;
    FakeDetections detections(c.machine);
    const std::optional<SystemSurvey> survey = CheckSystemRequirements(console, keys, detections);
    const bool passes = c.failures.empty();
    EXPECT_EQ(survey.has_value(), passes);
    EXPECT_EQ(display::ConsoleText(console), passes ? kStarting : c.failures + kRefused);
    // The same six questions are expected for passing and failing machines alike, so a failed
    // requirement must not cut the survey short.
    EXPECT_EQ(detections.calls,
              (std::vector<std::string>{"cpu", "card", "video", "mouse", "xms", "processors"}));
  }
}

TEST(CheckSystemRequirements, NothingMetFillsRowsOneToNine) {
  display::Console console;
  testing::FakeDisplay keys;
  FakeDetections detections(Machine{86, 0, 0, 0, 0, 0});
  EXPECT_FALSE(CheckSystemRequirements(console, keys, detections).has_value());
  // Six requirement lines and the three lines of the refusal fill rows 1 to 9. Row 1 starts with
  // the N of "Need 386", row 9 with the n of "not run", and the final newline leaves the cursor at
  // the start of row 10.
  EXPECT_EQ(console.At(1, 1).code, 'N');
  EXPECT_EQ(console.At(9, 1).code, 'n');
  EXPECT_EQ(console.At(10, 1).code, ' ');
  EXPECT_EQ(console.CursorRow(), 10);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(CheckSystemRequirements, HandsBackTheSurveyInSixteenBitFields) {
  display::Console console;
  testing::FakeDisplay keys;
  // Out-of-range answers are expected to saturate instead of wrapping: 100000 kB of video and
  // 70000 kB of xms become 65535, 40000 handles become 32767, and 0 processors become 1.
  FakeDetections detections(Machine{486, 3, 7, 100000, 70000, 40000, 0});
  const std::optional<SystemSurvey> survey = CheckSystemRequirements(console, keys, detections);
  ASSERT_TRUE(survey.has_value());
  EXPECT_EQ(survey->cpuClass, 486);
  EXPECT_EQ(survey->mouseButtons, 3);
  EXPECT_EQ(survey->videoCard, 7);
  EXPECT_EQ(survey->videoMemoryKb, 65535);
  EXPECT_EQ(survey->xmsFreeKb, 65535);
  EXPECT_EQ(survey->xmsHandles, 32767);
  EXPECT_EQ(survey->processorCount, 1);  // never none
}

TEST(CheckSystemRequirements, ClearsTheScreenAndWritesInTheCurrentColours) {
  display::Console console;
  // The old text lies away from row 1, so only a real clear removes it. The blank left at (12, 30)
  // must have colours 14 on 1, which shows that clearing uses the colours set beforehand.
  console.SetCursor(12, 30);
  console.PrintText("left over");
  console.SetColour(14, 1);
  testing::FakeDisplay keys;
  FakeDetections detections(Machine{});
  ASSERT_TRUE(CheckSystemRequirements(console, keys, detections).has_value());
  EXPECT_EQ(display::ConsoleText(console), kStarting);
  EXPECT_EQ(console.At(1, 1), (display::Cell{'P', 14, 1}));
  EXPECT_EQ(console.At(12, 30), (display::Cell{' ', 14, 1}));
}

TEST(CheckSystemRequirements, DiscardsKeysTypedAheadButNeverScriptedOnes) {
  struct KeyCase {
    size_t pending;
    bool typed;
    size_t left;
  };
  // Of 40 typed keys 6 remain, so at most 34 are thrown away; 3 or 34 typed keys all go. The 5
  // scripted keys must all survive.
  for (const KeyCase& c : {KeyCase{3, true, 0}, {34, true, 0}, {40, true, 6}, {5, false, 5}}) {
    display::Console console;
    testing::FakeDisplay keys(std::vector<std::string>(c.pending, "a"), c.typed);
    FakeDetections detections(Machine{});
    CheckSystemRequirements(console, keys, detections);
    EXPECT_EQ(keys.KeysLeft(), c.left) << c.pending << (c.typed ? " typed" : " scripted");
  }
}

}  // namespace
}  // namespace torven::syscheck
