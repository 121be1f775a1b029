// The real program converts each file of a table once on one processor and once on all it may
// use: the same files with the same bytes, the same screen and the same exit status, whatever
// the run meets (a fault part way, names taken in any letter case, all names taken, a full disk).
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "support/run_program.h"
#include "wax/wax_reading.h"
#include "waxgen/wax_builder.h"

namespace torven::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kF1 = "\033OP";

struct Outcome {
  int exitStatus = -1;
  std::string screen;
  std::map<std::string, Bytes> files;  // every entry left in the directory, "<dir>" for folders
};

int ProcessorsAllowed(std::string& first) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) {
      first = std::to_string(cpu);
      break;
    }
  }
  return CPU_COUNT(&cpus);
}

// A coded frame's DATASZE made -1 from frame `from` on: the run ends there with a fault.
Bytes WithFaultFrom(Bytes wax, int from) {
  const wax::WaxContents contents = wax::ReadWax(wax, "X");
  for (int i = from; i <= contents.frameCount; ++i) {
    if (contents.headers.cell[i - 1].COMP != 0) {
      waxgen::PokeS32(wax, static_cast<size_t>(contents.headers.fme[i - 1].FMENDX) + 12, 0xFFFF);
      break;
    }
  }
  return wax;
}

struct Case {
  std::string name;
  Bytes wax;
  std::function<void(const ScratchDir&)> prepare;
  int pacFilesWritten = -1;  // checked when not -1, so that a case cannot pass by doing nothing
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"long", waxgen::BuildWax(waxgen::GeneratedWax(6000, 99, 7)), {}, 188});
  cases.push_back({"fault part way",
                   WithFaultFrom(waxgen::BuildWax(waxgen::GeneratedWax(2000, 99, 3)), 1000),
                   {},
                   31});
  cases.push_back({"fault in the first file",
                   WithFaultFrom(waxgen::BuildWax(waxgen::GeneratedWax(300, 40, 4)), 3),
                   {},
                   0});
  cases.push_back({"names taken in any case", waxgen::BuildWax(waxgen::GeneratedWax(400, 60, 5)),
                   [](const ScratchDir& dir) {
                     for (const char* name : {"1.pac", "2.PAC", "4.Pac", "10.pAC", "13.PAC"}) {
                       dir.Write(name, {'o', 'l', 'd'});
                     }
                     fs::create_directory(dir.path() / "6.PAC");
                   },
                   13});
  cases.push_back({"all names taken part way", waxgen::BuildWax(waxgen::GeneratedWax(300, 30, 6)),
                   [](const ScratchDir& dir) {
                     for (int k = 1; k <= 200; ++k) {
                       if (k != 7 && k != 150 && k != 200) {
                         dir.Write(std::to_string(k) + (k % 2 ? ".PAC" : ".pac"), {});
                       }
                     }
                   },
                   3});
  return cases;
}

Outcome Read(const ScratchDir& dir, int exitStatus, std::string screen) {
  Outcome outcome{exitStatus, std::move(screen), {}};
  for (const std::string& name : dir.Names()) {
    outcome.files[name] =
        fs::is_directory(dir.path() / name) ? Bytes{'<', 'd', 'i', 'r', '>'} : dir.Read(name);
  }
  return outcome;
}

// The PAC files the run wrote: the names it gives them, with at least a head and a palette.
int CountPacFiles(const Outcome& outcome) {
  int count = 0;
  for (const auto& [name, bytes] : outcome.files) {
    if (name.ends_with(".PAC") && bytes.size() >= 787) ++count;
  }
  return count;
}

Outcome Convert(const Case& c, const std::string& cpus) {
  ScratchDir dir;
  dir.Write("FILE.WAX", c.wax);
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  if (c.prepare) c.prepare(dir);
  std::vector<std::string> arguments = {"-c", cpus, ProgramPath("torven").string(), "FILE.WAX"};
  ProgramResult result = RunProgram("/usr/bin/taskset", arguments, dir.path(), kF1, 60);
  return Read(dir, result.exitStatus, result.standardOutput);
}

void ExpectSame(const Outcome& one, const Outcome& several) {
  EXPECT_EQ(one.exitStatus, several.exitStatus);
  EXPECT_EQ(one.screen, several.screen);
  ASSERT_EQ(one.files.size(), several.files.size());
  for (const auto& [name, bytes] : one.files) {
    auto other = several.files.find(name);
    ASSERT_NE(other, several.files.end()) << name << " is missing";
    EXPECT_TRUE(bytes == other->second) << name << " differs";
  }
}

TEST(ThreadIdentity, OneProcessorAndSeveralLeaveTheSameFilesScreensAndStatuses) {
  std::string first;
  const int allowed = ProcessorsAllowed(first);
  if (allowed < 2) GTEST_SKIP() << "only one processor to run on";
  const std::string all = "0-" + std::to_string(CPU_SETSIZE - 1);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome one = Convert(c, first);
    const Outcome several = Convert(c, all);
    ExpectSame(one, several);
    if (c.pacFilesWritten >= 0) {
      EXPECT_EQ(CountPacFiles(one), c.pacFilesWritten) << one.screen;
    }
  }
}

// A conversion on a small file system of its own that fills part way; what is left is listed
// with checksums after the program's screen.
Outcome ConvertOnAFullDisk(const Bytes& wax, const std::string& cpus) {
  ScratchDir dir;
  dir.Write("FILE.WAX", wax);
  dir.Write("RAREDEV.PAL", waxgen::DemoPalette());
  fs::create_directory(dir.path() / "disk");
  const std::string size = std::to_string(wax.size() / 1024 + 1200) + "k";
  const std::string script =
      "set -e; cd '" + dir.path().string() + "'; mount -t tmpfs -o size=" + size +
      " tmpfs disk; cp FILE.WAX RAREDEV.PAL disk/; cd disk; set +e; taskset -c " + cpus + " '" +
      ProgramPath("torven").string() + "' FILE.WAX; echo \"status $?\"; ls -A; md5sum -- *";
  ProgramResult result =
      RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script}, dir.path(), kF1, 60);
  // The screen, the status, the names left and their checksums.
  return Outcome{result.exitStatus, result.standardOutput + result.standardError, {}};
}

TEST(ThreadIdentity, AFullDiskLeavesTheSameFilesOnOneProcessorAndSeveral) {
  std::string first;
  if (ProcessorsAllowed(first) < 2) GTEST_SKIP() << "only one processor to run on";
  {
    ScratchDir probe;
    if (RunProgram("/usr/bin/unshare", {"-rm", "true"}, probe.path()).exitStatus != 0) {
      GTEST_SKIP() << "no private mount namespaces here";
    }
  }
  const Bytes wax = waxgen::BuildWax(waxgen::GeneratedWax(1500, 99, 8));
  const Outcome one = ConvertOnAFullDisk(wax, first);
  const Outcome several = ConvertOnAFullDisk(wax, "0-" + std::to_string(CPU_SETSIZE - 1));
  EXPECT_NE(one.screen.find("PAC file cannot be written: No space left on device"),
            std::string::npos)
      << one.screen;
  EXPECT_NE(one.screen.find("status 2"), std::string::npos) << one.screen;
  EXPECT_NE(one.screen.find("1.PAC"), std::string::npos) << one.screen;
  EXPECT_EQ(one.screen, several.screen);
}

}  // namespace
}  // namespace torven::testing
