// The real programs in surroundings that once hung or broke them: a name through a tree of links in
// both letter cases, inputs that are no regular file or far too large, a file size limit, file
// systems with and without unnamed files or links, a standard output that cannot be written, a
// disk that fails to read, no threads to be had, a bus error sent by another process. Each run
// ends at once with its status and its line, holds little memory and leaves only whole files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "pac_checks.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs `program` (torven or pacview) through restricted_run with `restrictions`.
ProgramResult RunRestricted(const std::vector<std::string>& restrictions,
                            const std::string& program, const std::vector<std::string>& arguments,
                            const fs::path& dir, const std::string& input = {}) {
  std::vector<std::string> all = restrictions;
  all.push_back("--");
  all.push_back(ProgramPath(program).string());
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram(TORVEN_RESTRICTED_RUN, all, dir, input, 30);
}

std::string Said(const ProgramResult& result) {
  return result.standardOutput + result.standardError;
}

void PrepareDemo(const ScratchDir& dir) {
  dir.Write("DEMO.WAX", waxgen::BuildWax(waxgen::DemoWax()));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
}

TEST(HostileSurroundings, ADeepNameThroughLinksInBothCasesIsAnsweredAtOnce) {
  // Every level has "a" and "A"; a search over the spellings would try 2^20 paths.
  ScratchDir dir;
  fs::create_directory_symlink(".", dir.path() / "a");
  fs::create_directory_symlink(".", dir.path() / "A");
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  dir.Write("small.wax", waxgen::BuildWax(waxgen::DemoWax()));
  std::string levels;
  for (int i = 0; i < 20; ++i) levels += i % 2 == 0 ? "a/" : "A\\";
  struct Case {
    std::string name;
    int status;
    std::string line;
  };
  for (const Case& c : {Case{levels + "x.wax", 1, "X.WAX does not exist"},
                        {levels + "small.wax", 0, "PAC files created"}}) {
    ProgramResult result = RunProgram("torven", {c.name}, dir.path(), "\033");
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\n" << Said(result);
    EXPECT_NE(result.standardOutput.find(c.line), std::string::npos) << Said(result);
    // A generous limit: the answer takes milliseconds, the search took half a minute.
    EXPECT_LT(result.seconds, 5.0) << c.name;
  }
}

// A file of `bytes` zero bytes that takes no room on the disk.
void WriteSparse(const fs::path& path, off_t bytes) {
  std::ofstream(path.string()).close();
  fs::resize_file(path, static_cast<uintmax_t>(bytes));
}

TEST(HostileSurroundings, PacviewRefusesWhatIsNoPacFileInLittleMemory) {
  ScratchDir dir;
  // The largest PAC file there is: 32 frames of 99 x 99 (and an empty second file).
  std::vector<waxgen::WaxFrame> frames(32);
  for (waxgen::WaxFrame& frame : frames) {
    frame.picture = {99, 99, Bytes(99 * 99, 7)};
    frame.coding = waxgen::CellCoding::kPlain;
  }
  dir.Write("BIG.WAX", waxgen::BuildWax(waxgen::SimpleWax(frames)));
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  ASSERT_EQ(RunProgram("torven", {"BIG.WAX"}, dir.path(), "\033OP").exitStatus, 0);
  const Bytes largest = dir.Read("1.PAC");
  ASSERT_EQ(largest.size(), 19u + 32u * 10022u + 768u);
  Bytes longer = largest;
  longer.push_back(0);
  dir.Write("longer.PAC", longer);
  WriteSparse(dir.path() / "s.PAC", 600 << 20);
  ASSERT_EQ(mkfifo((dir.path() / "p.PAC").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir.path() / "w.PAC").c_str(), 0600), 0);
  // A writer that stays silent.
  const int writer = open((dir.path() / "w.PAC").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);

  struct Case {
    std::string file;
    int status;
    std::string line;
  };
  const std::string notRegular = " is not a regular file";
  for (const Case& c : {
           Case{"1.PAC", 0, ""},
           {"longer.PAC", 2, "longer.PAC: not a PAC file: longer than the largest one"},
           {"s.PAC", 2, "s.PAC: not a PAC file: longer than the largest one"},
           {"p.PAC", 1, "p.PAC" + notRegular},
           {"w.PAC", 1, "w.PAC" + notRegular},
           {"/dev/zero", 1, "/dev/zero" + notRegular},
       }) {
    const fs::path rss = dir.path() / "rss";
    ProgramResult result =
        RunRestricted({"--address-space", std::to_string(256 << 20), "--max-rss-to", rss.string()},
                      "pacview", {c.file}, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << c.file << "\n" << Said(result);
    EXPECT_NE(result.standardError.find(c.line), std::string::npos) << c.file << "\n"
                                                                    << Said(result);
    EXPECT_LT(result.seconds, 10.0) << c.file;
    long rssKb = 0;
    std::ifstream(rss.string()) >> rssKb;
    // The file's bytes, the program and, in a sanitizer build, its shadow memory.
    EXPECT_GT(rssKb, 0) << c.file;
    EXPECT_LT(rssKb, 64 * 1024) << c.file;
  }
  close(writer);
}

// Whether every file of `dir` other than `inputs` is one of `reference`'s files, byte for byte.
std::string OnlyFilesOf(const ScratchDir& dir, const ScratchDir& reference,
                        const std::vector<std::string>& inputs) {
  std::string problems;
  for (const std::string& name : dir.Names()) {
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
    if (!fs::exists(reference.path() / name) || dir.Read(name) != reference.Read(name))
      problems += " " + name + " is not a whole output file;";
  }
  return problems;
}

TEST(HostileSurroundings, AFileSizeLimitIsToldAndLeavesOnlyWholeFiles) {
  ScratchDir inputs;
  PrepareDemo(inputs);
  ASSERT_EQ(RunProgram("torven", {"DEMO.WAX"}, inputs.path(), "\033OP").exitStatus, 0);
  const Bytes pac = inputs.Read("1.PAC");

  struct Case {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    std::string limit;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"torven converting", "torven", {"DEMO.WAX"}, "20000", "PAC file cannot be written"},
      {"pacview --png",
       "pacview",
       {"--png", "SHEET.png", "1.PAC"},
       "4000",
       "SHEET.png cannot be written"},
      {"pacview --frames", "pacview", {"--frames", ".", "1.PAC"}, "700", "cannot be written"},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      const std::string label = c.label + (unnamed ? "" : ", without unnamed files");
      ScratchDir reference;
      ScratchDir dir;
      for (const ScratchDir* d : {&reference, &dir}) {
        PrepareDemo(*d);
        d->Write("1.PAC", pac);
      }
      if (c.program == "torven") fs::remove(reference.path() / "1.PAC");
      if (c.program == "torven") fs::remove(dir.path() / "1.PAC");
      ASSERT_EQ(RunProgram(c.program, c.arguments, reference.path(), "\033OP").exitStatus, 0)
          << label;
      std::vector<std::string> restrictions = {"--file-size-limit", c.limit};
      if (!unnamed) restrictions.push_back("--no-unnamed-files");
      ProgramResult result =
          RunRestricted(restrictions, c.program, c.arguments, dir.path(), "\033OP");
      EXPECT_EQ(result.exitStatus, 2) << label << "\n" << Said(result);
      EXPECT_NE(Said(result).find(c.line + ": File too large"), std::string::npos) << label << "\n"
                                                                                   << Said(result);
      EXPECT_EQ(OnlyFilesOf(dir, reference, {"DEMO.WAX", "RAREDEV.PAL", "1.PAC"}), "") << label;
    }
  }
}

TEST(HostileSurroundings, AFinalScreenThatCannotBeWrittenIsTold) {
  struct Case {
    std::string stdoutIs;
    std::string reason;
  };
  for (const Case& c : {Case{"full", "No space left on device"},
                        {"closed", "Bad file descriptor"},
                        {"reader-gone", "Broken pipe"}}) {
    ScratchDir dir;
    PrepareDemo(dir);
    ProgramResult torven =
        RunRestricted({"--stdout", c.stdoutIs}, "torven", {"DEMO.WAX"}, dir.path(), "\033OP");
    EXPECT_EQ(torven.exitStatus, 2) << c.stdoutIs << "\n" << Said(torven);
    EXPECT_EQ(torven.standardError,
              "torven: the final screen cannot be written: " + c.reason +
                  "\ntorven: 4 frames rejected: 2 too large for DRAVIK, 2 with a positive "
                  "FMEID1\ntorven: wrote 1.PAC\n")
        << c.stdoutIs;
    // The PAC files written stay.
    EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"DEMO.WAX", "RAREDEV.PAL"}), "") << c.stdoutIs;
    EXPECT_TRUE(fs::exists(dir.path() / "1.PAC")) << c.stdoutIs;

    ProgramResult pacview =
        RunRestricted({"--stdout", c.stdoutIs}, "pacview", {"1.PAC"}, dir.path());
    EXPECT_EQ(pacview.exitStatus, 2) << c.stdoutIs << "\n" << Said(pacview);
    EXPECT_EQ(pacview.standardError,
              "pacview: standard output cannot be written: " + c.reason + "\n")
        << c.stdoutIs;
  }
}

// A WAX file of several PAC files, with frames TORVEN rejects among them.
Bytes SeveralFilesWax() {
  return waxgen::BuildWax(waxgen::GeneratedWax(150, 110, 41));
}

// The PAC files of `dir`, by name.
std::map<std::string, Bytes> PacFiles(const ScratchDir& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : dir.Names())
    if (PacNumber(name) > 0) files[name] = dir.Read(name);
  return files;
}

struct Surroundings {
  std::string label;
  std::vector<std::string> restrictions;
  int status;
  std::string line;  // on the screen or standard error
  bool files;        // the files of a run on one processor; else none
};

// What the program must do where reading fails, threads cannot be made or the file system has
// neither links nor renames that refuse to replace: a read error is told and no file is made
// from bytes that were not read; everything else gives the files of a run on one processor.
const std::vector<Surroundings> kHostile = {
    {"a read error part way through the WAX file",
     {"--read-error-past", "65536"},
     1,
     "WORK.WAX cannot be read: Input/output error",
     false},
    {"no threads", {"--no-threads"}, 0, "PAC files created", true},
    // An address space a thread's stack does not fit into next to the program.
    {"an address space of 60000 KiB",
     {"--address-space", "61440000"},
     0,
     "PAC files created",
     true},
    {"no links, no renames that refuse to replace (FUSE FAT, exFAT)",
     {"--no-links", "--no-unnamed-files"},
     0,
     "PAC files created",
     true},
};

std::map<std::string, Bytes> OneProcessorFiles() {
  ScratchDir dir;
  dir.Write("WORK.WAX", SeveralFilesWax());
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  ProgramResult run =
      RunRestricted({"--one-cpu", "0"}, "torven", {"WORK.WAX"}, dir.path(), "\033OP");
  EXPECT_EQ(run.exitStatus, 0) << Said(run);
  return PacFiles(dir);
}

TEST(HostileSurroundings, ReadErrorsScarceThreadsAndFileSystemsWithoutLinksRedirected) {
  const std::map<std::string, Bytes> reference = OneProcessorFiles();
  ASSERT_GT(reference.size(), 3u);
  for (const Surroundings& c : kHostile) {
    ScratchDir dir;
    dir.Write("WORK.WAX", SeveralFilesWax());
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    ProgramResult result =
        RunRestricted(c.restrictions, "torven", {"WORK.WAX"}, dir.path(), "\033OP");
    EXPECT_EQ(result.exitStatus, c.status) << c.label << "\n" << Said(result);
    EXPECT_NE(Said(result).find(c.line), std::string::npos) << c.label << "\n" << Said(result);
    EXPECT_TRUE(PacFiles(dir) == (c.files ? reference : std::map<std::string, Bytes>{})) << c.label;
    EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"WORK.WAX", "RAREDEV.PAL"}), "") << c.label;
  }
}

// The file of the address-space tests: large enough to be read on the workers, 32 PAC files.
Bytes AddressSpaceWax() {
  return waxgen::BuildWax(waxgen::GeneratedWax(1000, 99, 5));
}

std::map<std::string, Bytes> AddressSpaceReference() {
  ScratchDir dir;
  dir.Write("WORK.WAX", AddressSpaceWax());
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  const ProgramResult run =
      RunRestricted({"--one-cpu", "0"}, "torven", {"WORK.WAX"}, dir.path(), "\033OP");
  EXPECT_EQ(run.exitStatus, 0) << Said(run);
  return PacFiles(dir);
}

// One redirected conversion under an address space of `bytes`, told without its files' bytes.
struct LimitedRun {
  size_t bytes = 0;
  ProgramResult result;
  size_t filesWritten = 0;
  std::string wrongFiles;  // the names of those that are not the reference's
  std::string leftOver;    // what CheckOnlyWholePacFiles finds
};

// Converts `wax` under each limit of `limits` (bytes), each in a folder of its own, a few at once.
std::vector<LimitedRun> RunUnderAddressSpaces(const Bytes& wax, const std::vector<size_t>& limits,
                                              const std::map<std::string, Bytes>& reference) {
  std::vector<LimitedRun> runs(limits.size());
  std::atomic<size_t> next = 0;
  const auto runSome = [&] {
    for (size_t at = next++; at < limits.size(); at = next++) {
      LimitedRun& run = runs[at];
      run.bytes = limits[at];
      ScratchDir dir;
      dir.Write("WORK.WAX", wax);
      dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
      run.result = RunRestricted({"--address-space", std::to_string(run.bytes)}, "torven",
                                 {"WORK.WAX"}, dir.path(), "\033OP");
      for (const auto& [name, bytes] : PacFiles(dir)) {
        ++run.filesWritten;
        const auto expected = reference.find(name);
        if (expected == reference.end() || expected->second != bytes) run.wrongFiles += " " + name;
      }
      run.leftOver = CheckOnlyWholePacFiles(dir, {"WORK.WAX", "RAREDEV.PAL"});
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 0; i < 3; ++i) helpers.emplace_back(runSome);
  runSome();
  for (std::thread& helper : helpers) helper.join();
  return runs;
}

// Each run, by rising limit, gives its files whole and right, or ends with a fault told on standard
// error, the files before it whole and nothing else, never an abort or a signal; and none fails
// above a limit that converted. Returns how many converted.
int ExpectTheFilesOrAFault(const std::vector<LimitedRun>& runs, size_t referenceFiles,
                           const std::string& what) {
  int converted = 0;
  size_t lowestConverted = 0;
  for (const LimitedRun& run : runs) {
    const std::string label =
        "an address space of " + std::to_string(run.bytes >> 10) + " KiB" + what;
    // Too little for the system to load the program at all: nothing of ours ran.
    if (run.result.exitStatus == 127 &&
        run.result.standardError.find("error while loading shared libraries") != std::string::npos)
      continue;
    EXPECT_EQ(run.leftOver, "") << label;
    // The files written, all of them or those before a fault, are the run's first files.
    EXPECT_EQ(run.wrongFiles, "") << label;
    if (run.result.exitStatus == 0) {
      ++converted;
      if (lowestConverted == 0) lowestConverted = run.bytes;
      EXPECT_EQ(run.filesWritten, referenceFiles) << label;
      continue;
    }
    EXPECT_EQ(lowestConverted, 0u)
        << label << " fails where " << (lowestConverted >> 10) << " KiB converted\n"
        << Said(run.result);
    EXPECT_TRUE(run.result.exitStatus == 1 || run.result.exitStatus == 2) << label << "\n"
                                                                          << Said(run.result);
    EXPECT_EQ(run.result.standardError.rfind("torven: ", 0), 0u) << label << "\n"
                                                                 << Said(run.result);
  }
  return converted;
}

// The limits from `lowest` to `highest` (bytes), `step` apart.
std::vector<size_t> Limits(size_t lowest, size_t highest, size_t step) {
  std::vector<size_t> limits;
  for (size_t bytes = lowest; bytes <= highest; bytes += step) limits.push_back(bytes);
  return limits;
}

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = kKiB * kKiB;

// Whatever the address space, a conversion gives its files or a fault. From too little to start to
// room for every worker the limits are 40 KiB apart, so that no part of a thread's stack and room
// is passed over wherever the threads leave off; above that, nothing changes but the room.
TEST(HostileSurroundings, AnyAddressSpaceGivesTheFilesOrAFaultRedirected) {
  const std::map<std::string, Bytes> reference = AddressSpaceReference();
  ASSERT_EQ(reference.size(), 32u);
  std::vector<size_t> limits = Limits(8 * kMiB, 36 * kMiB, 40 * kKiB);
  for (size_t mib : {40, 48, 64, 96, 128}) limits.push_back(mib * kMiB);
  const int converted = ExpectTheFilesOrAFault(
      RunUnderAddressSpaces(AddressSpaceWax(), limits, reference), reference.size(), "");
  EXPECT_GT(converted, 500);
}

// The same with a large environment, which puts the main thread's stack lower: a stack that must
// grow when no address space is left dies of SIGSEGV.
TEST(HostileSurroundings, AnyAddressSpaceGivesTheFilesOrAFaultWithALargeEnvironment) {
  const std::map<std::string, Bytes> reference = AddressSpaceReference();
  setenv("TORVEN_TEST_PADDING", std::string(64 * kKiB, 'x').c_str(), 1);
  const std::vector<LimitedRun> runs =
      RunUnderAddressSpaces(AddressSpaceWax(), Limits(8 * kMiB, 24 * kMiB, 48 * kKiB), reference);
  unsetenv("TORVEN_TEST_PADDING");
  EXPECT_GT(ExpectTheFilesOrAFault(runs, reference.size(), " and a large environment"), 200);
}

TEST(HostileSurroundings, ReadErrorsScarceThreadsAndFileSystemsWithoutLinksInATerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::map<std::string, Bytes> reference = OneProcessorFiles();
  for (const Surroundings& c : kHostile) {
    // The terminal's libraries alone take more address space than that.
    if (c.restrictions.front() == "--address-space") continue;
    ScratchDir dir;
    dir.Write("WORK.WAX", SeveralFilesWax());
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    std::string command = "(cd '" + dir.path().string() +
                          "' && TERM=xterm-256color LANG=C.UTF-8 '" + TORVEN_RESTRICTED_RUN + "'";
    for (const std::string& restriction : c.restrictions) command += " '" + restriction + "'";
    command += " -- '" + ProgramPath("torven").string() + "' WORK.WAX)";
    TmuxSession session(command);
    if (c.status == 0) {
      ASSERT_TRUE(session.WaitForText("F1 = WAX to PAC")) << c.label << "\n" << session.Capture();
      session.SendKeys({"F1"});
    }
    EXPECT_EQ(session.WaitForExit(20), c.status) << c.label << "\n" << session.Capture();
    // The terminal is given back: the last text screen stands, in the normal mode.
    EXPECT_NE(session.Capture().find(c.line), std::string::npos) << c.label << "\n"
                                                                 << session.Capture();
    const std::string stty = session.ReadFile("stty.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << c.label << "\n" << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << c.label << "\n" << stty;
    EXPECT_TRUE(PacFiles(dir) == (c.files ? reference : std::map<std::string, Bytes>{})) << c.label;
    EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"WORK.WAX", "RAREDEV.PAL"}), "") << c.label;
  }
}

// The address-space table again in a terminal, a tmux pane large enough for the preview, with the
// keys of a user (Up, Up, F1): the files whole and right, or a fault told on the screen and on
// standard error, never an abort or a signal (libchafa, which ends the process where it gets no
// memory, is among the libraries here); the terminal given back whatever the end. A limit that
// converts never fails when raised.
TEST(HostileSurroundings, AnyAddressSpaceGivesTheFilesOrAFaultInATerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const Bytes wax = waxgen::BuildWax(waxgen::GeneratedWax(2000, 99, 5));
  std::map<std::string, Bytes> reference;
  {
    ScratchDir dir;
    dir.Write("WORK.WAX", wax);
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    const ProgramResult run = RunProgram("torven", {"WORK.WAX"}, dir.path(), "\033OP");
    ASSERT_EQ(run.exitStatus, 0) << Said(run);
    reference = PacFiles(dir);
  }
  const auto soon = [](const auto& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  // Up to room for every worker, 64 KiB off whole MiB more at each step, so that every part of a
  // thread's stack and room is met where the threads leave off; then wide steps.
  std::vector<size_t> limits = Limits(12 * kMiB, 40 * kMiB, 17 * kMiB / 16);
  for (size_t mib : {48, 56, 64, 80, 96, 128, 192, 256}) limits.push_back(mib * kMiB);
  size_t lowestConverted = 0;
  int converted = 0;
  for (const size_t limit : limits) {
    const std::string label = "an address space of " + std::to_string(limit >> 10) + " KiB";
    ScratchDir dir;
    dir.Write("WORK.WAX", wax);
    dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
    TmuxSession session("(cd '" + dir.path().string() + "' && TERM=xterm-256color LANG=C.UTF-8 '" +
                            TORVEN_RESTRICTED_RUN + "' --address-space " + std::to_string(limit) +
                            " -- '" + ProgramPath("torven").string() + "' WORK.WAX 2> '" +
                            (dir.path() / "err.txt").string() + "')",
                        120, 40);
    const auto ended = [&] { return !session.ReadFile("status").empty(); };
    const auto shows = [&](const std::string& text) {
      return session.Capture().find(text) != std::string::npos;
    };
    // A fault, in the run or at its start, waits for a key under its message.
    const auto faultShown = [&] { return shows("Hit any key to return to system"); };
    ASSERT_TRUE(soon([&] { return ended() || faultShown() || shows("F1 = WAX to PAC"); }))
        << label << "\n"
        << session.Capture();
    if (!ended() && !faultShown()) {
      session.SendKeys({"Up", "Up", "F1"});
      ASSERT_TRUE(soon([&] { return ended() || faultShown(); })) << label << "\n"
                                                                 << session.Capture();
    }
    if (!ended()) session.SendKeys({"x"});
    const std::optional<int> status = session.WaitForExit(20);
    ASSERT_TRUE(status.has_value()) << label << "\n" << session.Capture();
    const Bytes errorBytes = dir.Read("err.txt");
    const std::string error(errorBytes.begin(), errorBytes.end());
    // Too little for the system to load the program at all: nothing of ours ran.
    if (*status == 127 && error.find("error while loading shared libraries") != std::string::npos)
      continue;
    std::printf("%s: status %d, %zu PAC files\n", label.c_str(), *status, PacFiles(dir).size());
    EXPECT_EQ(session.Format("#{alternate_on}"), "0") << label;
    ExpectNormalMode(session);
    EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"WORK.WAX", "RAREDEV.PAL", "err.txt"}), "") << label;
    const std::map<std::string, Bytes> written = PacFiles(dir);
    if (*status == 0) {
      ++converted;
      if (lowestConverted == 0) lowestConverted = limit;
      EXPECT_TRUE(written == reference) << label;
      EXPECT_NE(session.Capture().find(" PAC files created"), std::string::npos) << label;
      continue;
    }
    EXPECT_EQ(lowestConverted, 0u)
        << label << " fails where " << (lowestConverted >> 10) << " KiB converted\n"
        << error;
    EXPECT_TRUE(*status == 1 || *status == 2) << label << "\n" << error << session.Capture();
    EXPECT_EQ(error.rfind("torven: ", 0), 0u) << label << "\n" << error;
    for (const auto& [name, bytes] : written) {
      const auto expected = reference.find(name);
      EXPECT_TRUE(expected != reference.end() && expected->second == bytes) << label << " " << name;
    }
  }
  EXPECT_GT(converted, 25);
}

// The program `name` on PATH or, since a user's PATH may leave them out, in the sbin folders;
// empty when it is in none of them.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path == nullptr ? "" : path;
  folders += ":/usr/local/sbin:/usr/sbin:/sbin";
  for (size_t start = 0, end; start <= folders.size(); start = end + 1) {
    end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A FAT file system through FUSE in `dir`/fat, unmounted again when it goes.
class FuseFatMount {
 public:
  explicit FuseFatMount(const ScratchDir& dir) : at_(dir.path() / "fat") {
    const fs::path image = dir.path() / "fat.img";
    WriteSparse(image, 16 << 20);
    fs::create_directory(at_);
    const std::string mkfs = FindProgram("mkfs.fat"), fusefat = FindProgram("fusefat");
    if (mkfs.empty()) {
      why_ = "mkfs.fat is not installed (dosfstools)";
      return;
    }
    if (fusefat.empty()) {
      why_ = "fusefat is not installed";
      return;
    }
    if (!fs::exists("/dev/fuse")) {
      why_ = "there is no /dev/fuse here";
      return;
    }
    int status = -1;
    RunCommand({mkfs, image.string()}, &status);
    if (status != 0) {
      why_ = "mkfs.fat failed with status " + std::to_string(status);
      return;
    }
    RunCommand({fusefat, "-o", "rw+", image.string(), at_.string()}, &status);
    mounted_ = status == 0 && fs::exists(at_ / ".");
    if (mounted_) {
      struct stat mount {
      }, parent{};
      mounted_ = stat(at_.c_str(), &mount) == 0 && stat(dir.path().c_str(), &parent) == 0 &&
                 mount.st_dev != parent.st_dev;
    }
    if (!mounted_)
      why_ = access("/dev/fuse", R_OK | W_OK) == 0
                 ? "fusefat did not mount the FAT image"
                 : "fusefat cannot mount here: this user may not open /dev/fuse";
  }
  ~FuseFatMount() {
    if (mounted_) RunCommand({"fusermount", "-u", "-z", at_.string()});
  }
  FuseFatMount(const FuseFatMount&) = delete;
  FuseFatMount& operator=(const FuseFatMount&) = delete;

  const std::string& WhyNot() const { return why_; }
  const fs::path& Path() const { return at_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

TEST(HostileSurroundings, AFuseFatFileSystemTakesPacFilesAndPictures) {
  ScratchDir reference;
  PrepareDemo(reference);
  ASSERT_EQ(RunProgram("torven", {"DEMO.WAX"}, reference.path(), "\033OP").exitStatus, 0);
  ScratchDir dir;
  const FuseFatMount fat(dir);
  if (!fat.WhyNot().empty()) GTEST_SKIP() << fat.WhyNot();
  // Written plainly: the FUSE file system has no in-kernel copy.
  for (const char* input : {"DEMO.WAX", "RAREDEV.PAL"}) {
    const Bytes bytes = reference.Read(input);
    std::ofstream(fat.Path() / input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Twice: the second run passes over the name the first took (FAT knows no letter case).
  for (const char* pac : {"1.PAC", "2.PAC"}) {
    ProgramResult torven = RunProgram("torven", {"DEMO.WAX"}, fat.Path(), "\033OP");
    EXPECT_EQ(torven.exitStatus, 0) << Said(torven);
    std::ifstream in(fat.Path() / pac, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), reference.Read("1.PAC")) << pac;
  }
  ProgramResult pacview = RunProgram("pacview", {"--png", "SHEET.PNG", "1.PAC"}, fat.Path());
  EXPECT_EQ(pacview.exitStatus, 0) << Said(pacview);
  EXPECT_TRUE(fs::exists(fat.Path() / "SHEET.PNG"));
  // Nothing else: no temporary left.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fat.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"1.PAC", "2.PAC", "DEMO.WAX", "RAREDEV.PAL", "SHEET.PNG"}));
}

// Writes `bytes` to `path` plainly: the FUSE file system has no in-kernel copy.
void WritePlainly(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadPlainly(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// In a folder of a FUSE FAT file system, where names are given by renames that replace: many
// files into one folder leave the others there whole, and a SIGKILL at any moment leaves whole PAC
// files and temporaries that the next run clears.
TEST(HostileSurroundings, AFolderOnFuseFatTakesManyFilesAndSigkillTearsNone) {
  ScratchDir dir;
  const FuseFatMount fat(dir);
  if (!fat.WhyNot().empty()) GTEST_SKIP() << fat.WhyNot();
  const Bytes many = waxgen::BuildWax(waxgen::GeneratedWax(150, 12, 5));
  const Bytes several = SeveralFilesWax();
  fs::create_directory(fat.Path() / "pictures");
  WritePlainly(fat.Path() / "pictures" / "MANY.WAX", many);
  WritePlainly(fat.Path() / "pictures" / "RAREDEV.PAL", waxgen::DemoPalette());
  const ProgramResult waxview =
      RunProgram("waxview", {"--frames", "out", "MANY.WAX"}, fat.Path() / "pictures", "", 60);
  EXPECT_EQ(waxview.exitStatus, 0) << Said(waxview);
  size_t pictures = 0;
  for (const auto& entry : fs::directory_iterator(fat.Path() / "pictures" / "out")) {
    EXPECT_TRUE(entry.path().extension() == ".png") << entry.path();
    ++pictures;
  }
  EXPECT_EQ(pictures, 150u);
  EXPECT_TRUE(ReadPlainly(fat.Path() / "pictures" / "MANY.WAX") == many) << "MANY.WAX was damaged";

  const std::set<std::string> inputs = {"SEVERAL.WAX", "RAREDEV.PAL"};
  for (int round = 0; round < 4; ++round) {
    const fs::path folder = fat.Path() / ("run" + std::to_string(round));
    fs::create_directory(folder);
    WritePlainly(folder / "SEVERAL.WAX", several);
    WritePlainly(folder / "RAREDEV.PAL", waxgen::DemoPalette());
    {
      Child torven(ProgramPath("torven"), {"SEVERAL.WAX"}, folder, "\033OP");
      const double deadline = NowSeconds() + 30;
      while (!fs::exists(folder / (std::to_string(round + 1) + ".PAC")) && NowSeconds() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      torven.Signal(SIGKILL);
      torven.Wait(20);
    }
    std::set<std::string> left = inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("TORVEN") && name.ends_with(".TMP")) left.insert(name);
    }
    EXPECT_EQ(CheckOnlyWholePacFiles(folder, left), "") << "round " << round;
    const ProgramResult next = RunProgram("torven", {"SEVERAL.WAX"}, folder, "\033OP", 60);
    EXPECT_EQ(next.exitStatus, 0) << Said(next);
    EXPECT_EQ(CheckOnlyWholePacFiles(folder, inputs), "") << "round " << round << ", the next run";
    EXPECT_TRUE(ReadPlainly(folder / "SEVERAL.WAX") == several) << "SEVERAL.WAX was damaged";
  }
}

TEST(HostileSurroundings, ABusErrorSentByAnotherProcessEndsTheProgram) {
  // Nothing in the program takes SIGBUS: sent with kill, it ends the run as it ends any program.
  ScratchDir dir;
  PrepareDemo(dir);
  // A sanitizer build would report the signal itself: leave it to the system there too.
  for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* now = std::getenv(options);
    setenv(options, (std::string(now == nullptr ? "" : now) + ":handle_sigbus=0").c_str(), 1);
  }
  Child torven(ProgramPath("torven"), {"DEMO.WAX"}, dir.path(), "", /*keepInputOpen=*/true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  torven.Signal(SIGBUS);
  const ChildResult result = torven.Wait(10);
  EXPECT_EQ(result.exitStatus, 128 + SIGBUS) << result.standardOutput << result.standardError;
  EXPECT_EQ(CheckOnlyWholePacFiles(dir, {"DEMO.WAX", "RAREDEV.PAL", "core"}), "");
}

}  // namespace
}  // namespace torven::testing
