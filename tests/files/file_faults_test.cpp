// The file services' fault paths, in memory: every way a file is published, a disk that fills,
// short and interrupted writes, a directory that vanishes, reads that fail.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <string>

#include "base/fault.h"
#include "files/files.h"
#include "support/fake_file_system.h"

namespace torven::files {
namespace {

using testing::FakeFileSystem;

// Byte i holds (i + 1) modulo 256, since the counter is a uint8_t and wraps to 0 after 255: the
// 5000th byte is 136. A write repeated or dropped after a short count of 7 or 300 bytes therefore
// shifts the pattern and fails the comparison.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// The message of the Fault kCannotWrite that `body` throws, or what went wrong instead.
template <typename Body>
std::string CannotWrite(Body body) {
  // Whatever happens becomes text, so one EXPECT_EQ checks both the kind of the fault and its
  // message. An exception that is no Fault passes through and fails the test.
  try {
    body();
  } catch (const Fault& fault) {
    // The prefix keeps a fault of the wrong kind from matching, even when its message is the
    // expected one.
    return fault.kind == FaultKind::kCannotWrite ? fault.message : "another kind: " + fault.message;
  }
  return "no fault";
}

// The six ways a file gets its name: the unnamed file linked by its descriptor or through /proc,
// the named temporary linked or, without hard links, renamed without replacing or, without such
// renames either, renamed with the directory locked or, without locks too, moved into the name
// created exclusively.
struct Route {
  const char* name;
  bool unnamedFiles;
  bool emptyPathLinks;
  bool hardLinks;
  bool renamesWithoutReplacing = true;
  bool locks = true;
};
constexpr Route kRoutes[] = {
    {"unnamed, linked by descriptor", true, true, true},
    {"unnamed, linked through /proc", true, false, true},
    {"named temporary, linked", false, true, true},
    {"named temporary, renamed", false, true, false},
    {"named temporary, renamed with the directory locked", false, true, false, false},
    {"named temporary, created exclusively", false, true, false, false, false}};
constexpr const Route& kLockedRename = kRoutes[4];
constexpr const Route& kExclusiveCreate = kRoutes[5];

void Take(FakeFileSystem& disk, const Route& route) {
  disk.unnamedFiles = route.unnamedFiles;
  disk.emptyPathLinks = route.emptyPathLinks;
  disk.hardLinks = route.hardLinks;
  disk.renamesWithoutReplacing = route.renamesWithoutReplacing;
  disk.locks = route.locks;
}

TEST(PendingFileRoutes, PublishWholeWithTheUmasksModeAndNeverReplace) {
  for (const Route& route : kRoutes) {
    FakeFileSystem disk;
    Take(disk, route);
    // A new file asks for mode 0666, and 0666 with the bits of 027 cleared is the 0640 expected
    // below.
    disk.umask = 027;
    // One name is taken by a file and the next by a directory, as either kind of entry has to make
    // the publish give false.
    disk.AddFile("1.PAC", {'o', 'l', 'd'});
    disk.AddDirectory("2.PAC");
    const std::vector<uint8_t> bytes = Counting(5000);
    {
      // The block ends the PendingFile before the disk is examined, so that its destructor's
      // cleanup is part of what is checked.
      PendingFile pending(bytes, ".", "PAC file", disk);
      // A taken name is an answer and not a fault: the same object must remain usable for the next
      // name, down to 3.PAC.
      EXPECT_FALSE(pending.PublishAs("1.PAC")) << route.name;
      EXPECT_FALSE(pending.PublishAs("2.PAC")) << route.name;
      EXPECT_TRUE(pending.PublishAs("3.PAC")) << route.name;
      // After a success the object is spent. A further publish throws instead of giving false,
      // which a caller would read as "name taken, try the next".
      EXPECT_EQ(CannotWrite([&] { pending.PublishAs("4.PAC"); }),
                "4.PAC cannot be written: the file is already published")
          << route.name;
    }
    // The whole list is compared, so a temporary left behind would show here, as would a 4.PAC.
    EXPECT_EQ(disk.Names(), (std::vector<std::string>{"1.PAC", "2.PAC", "3.PAC"})) << route.name;
    EXPECT_EQ(disk.Bytes("1.PAC"), (std::vector<uint8_t>{'o', 'l', 'd'})) << route.name;
    EXPECT_EQ(disk.Bytes("3.PAC"), bytes) << route.name;
    EXPECT_EQ(disk.Mode("3.PAC"), 0640u) << route.name;
    EXPECT_EQ(disk.OpenCount(), 0u) << route.name;
  }
}

// The inner braces destroy the PendingFile at once without a publish; on the routes with a named
// temporary, the destructor has to remove that name.
TEST(PendingFileRoutes, AnUnpublishedFileLeavesNothing) {
  for (const Route& route : kRoutes) {
    FakeFileSystem disk;
    Take(disk, route);
    { PendingFile pending(Counting(10), ".", "PAC file", disk); }
    EXPECT_EQ(disk.Names(), std::vector<std::string>{}) << route.name;
    EXPECT_EQ(disk.OpenCount(), 0u) << route.name;
  }
}

TEST(PendingFileWrites, ShortInterruptedAndFullWrites) {
  struct Case {
    const char* name;
    // INT64_MAX stands for a disk that does not fill.
    int64_t capacityBytes;
    // The most bytes one write takes; SIZE_MAX leaves writes whole. With 7, the 5000 bytes need at
    // least 715 writes.
    size_t mostPerWrite;
    int interruptedWrites;
    std::string fault;  // empty: published whole
  };
  const std::string kFull = "PAC file cannot be written: No space left on device";
  for (const Route& route : kRoutes) {
    // The rooms of 5000 and 4999 bytes sit on both sides of the file's size, so a check that is
    // off by one fails one of the two.
    for (const Case& c : {Case{"short writes", INT64_MAX, 7, 0, ""},
                          {"interrupted writes", INT64_MAX, SIZE_MAX, 3, ""},
                          {"both", INT64_MAX, 1000, 5, ""},
                          {"a disk with exactly the room", 5000, SIZE_MAX, 0, ""},
                          {"a disk that fills part way", 1200, SIZE_MAX, 0, kFull},
                          {"a disk that fills in short writes", 4999, 300, 2, kFull},
                          {"a full disk", 0, SIZE_MAX, 0, kFull}}) {
      FakeFileSystem disk;
      Take(disk, route);
      disk.capacityBytes = c.capacityBytes;
      disk.mostPerWrite = c.mostPerWrite;
      disk.interruptedWrites = c.interruptedWrites;
      const std::vector<uint8_t> bytes = Counting(5000);
      // The body throws on success too, with an empty message, so that "published whole" comes out
      // as the empty string the table uses for it.
      const std::string fault = CannotWrite([&] {
        PendingFile pending(bytes, ".", "PAC file", disk);
        // A refusal must not pass for success: its different kind makes the result "another kind:
        // name taken", which matches no row.
        if (!pending.PublishAs("1.PAC")) throw Fault(FaultKind::kRunTime, "name taken");
        throw Fault(FaultKind::kCannotWrite, "");
      });
      EXPECT_EQ(fault, c.fault) << c.name << ", " << route.name;
      if (c.fault.empty()) {
        EXPECT_EQ(disk.Names(), std::vector<std::string>{"1.PAC"}) << c.name << ", " << route.name;
        EXPECT_EQ(disk.Bytes("1.PAC"), bytes) << c.name << ", " << route.name;
      } else {
        // The temporary has to go even though the constructor threw, in which case no destructor
        // of PendingFile runs.
        EXPECT_EQ(disk.Names(), std::vector<std::string>{}) << c.name << ", " << route.name;
      }
      EXPECT_EQ(disk.OpenCount(), 0u) << c.name << ", " << route.name;
    }
  }
}

// Where the unnamed file cannot be had, nothing at all is made: no named temporary, no room taken.
TEST(PendingFileUnnamed, IsWrittenWholeOrNotAtAll) {
  // The last field tells whether a file is expected at all; the fields before it configure the
  // fake disk.
  struct Case {
    const char* name;
    bool unnamedFiles;
    int64_t capacityBytes;
    size_t mostPerWrite;
    int interruptedWrites;
    bool made;
  };
  for (const Case& c : {Case{"room", true, INT64_MAX, SIZE_MAX, 0, true},
                        {"short and interrupted writes", true, INT64_MAX, 700, 3, true},
                        {"exactly the room", true, 5000, 1000, 0, true},
                        {"a disk that fills part way", true, 4999, 1000, 0, false},
                        {"a full disk", true, 0, SIZE_MAX, 0, false},
                        {"no unnamed files", false, INT64_MAX, SIZE_MAX, 0, false}}) {
    FakeFileSystem disk;
    disk.unnamedFiles = c.unnamedFiles;
    disk.capacityBytes = c.capacityBytes;
    disk.mostPerWrite = c.mostPerWrite;
    disk.interruptedWrites = c.interruptedWrites;
    const std::vector<uint8_t> bytes = Counting(5000);
    // Unnamed answers a failure with null instead of a Fault, so nothing is caught here, and a
    // fault thrown would fail the test.
    std::unique_ptr<PendingFile> pending = PendingFile::Unnamed(bytes, ".", disk);
    EXPECT_EQ(pending != nullptr, c.made) << c.name;
    // Checked before the publish, and for both outcomes: a file that was made has no name yet
    // either.
    EXPECT_EQ(disk.Names(), std::vector<std::string>{}) << c.name;
    if (pending != nullptr) {
      EXPECT_TRUE(pending->PublishAs("1.PAC")) << c.name;
      EXPECT_EQ(disk.Bytes("1.PAC"), bytes) << c.name;
      // 0644 is what a umask of 022 leaves of 0666.
      EXPECT_EQ(disk.Mode("1.PAC"), 0644u) << c.name;
    }
    // The object holds its descriptor until it is destroyed, so it is dropped here, before the
    // open files are counted.
    pending.reset();
    EXPECT_EQ(disk.OpenCount(), 0u) << c.name;
  }
}

TEST(PendingFileRoutes, EveryRefusalOfLinksAndRenamesEndsInAMoveThatReplacesNothing) {
  // Whatever a file system answers for "not done here", the file is published without replacing,
  // by a rename with the directory locked or, without locks, an exclusive create; another failure
  // is told, and leaves nothing.
  struct Case {
    int linkError;
    int renameError;
    std::string fault;  // empty: published
  };
  std::vector<Case> cases;
  for (int link : {EPERM, EINVAL, ENOSYS, EOPNOTSUPP}) {
    for (int rename : {EPERM, EINVAL, ENOSYS, EOPNOTSUPP}) cases.push_back({link, rename, ""});
  }
  cases.push_back({EPERM, EIO, "2.PAC cannot be written: Input/output error"});
  cases.push_back({EIO, 0, "2.PAC cannot be written: Input/output error"});
  for (const bool locks : {true, false})
    for (const Case& c : cases) {
      const std::string label = std::string(strerrorname_np(c.linkError)) + ", then " +
                                (c.renameError == 0 ? "-" : strerrorname_np(c.renameError)) +
                                (locks ? "" : ", no locks");
      FakeFileSystem disk;
      disk.unnamedFiles = false;
      disk.locks = locks;
      disk.AddFile("1.PAC", {'o', 'l', 'd'});
      bool publishing = false;
      bool stopsHeldWhileWriting = true;
      disk.beforeCall = [&](std::string_view call) {
        if (publishing && call == "Write") {
          sigset_t now;
          pthread_sigmask(SIG_BLOCK, nullptr, &now);
          stopsHeldWhileWriting &=
              sigismember(&now, SIGTERM) == 1 && sigismember(&now, SIGINT) == 1;
        }
        return call == "LinkAt" ? c.linkError : call == "RenameNoReplace" ? c.renameError : 0;
      };
      const std::vector<uint8_t> bytes = Counting(5000);
      std::string fault = CannotWrite([&] {
        PendingFile pending(bytes, ".", "PAC file", disk);
        publishing = true;
        if (c.fault.empty()) {
          EXPECT_FALSE(pending.PublishAs("1.PAC")) << label;
        }
        if (!pending.PublishAs("2.PAC")) throw Fault(FaultKind::kRunTime, "name taken");
      });
      EXPECT_EQ(fault, c.fault.empty() ? "no fault" : c.fault) << label;
      // No stop signal can end the run while the name holds part of the file.
      EXPECT_TRUE(stopsHeldWhileWriting) << label;
      EXPECT_EQ(disk.Bytes("1.PAC"), (std::vector<uint8_t>{'o', 'l', 'd'})) << label;
      EXPECT_EQ(disk.Names(), c.fault.empty() ? (std::vector<std::string>{"1.PAC", "2.PAC"})
                                              : std::vector<std::string>{"1.PAC"})
          << label;
      if (c.fault.empty()) {
        EXPECT_EQ(disk.Bytes("2.PAC"), bytes) << label;
      }
      EXPECT_EQ(disk.OpenCount(), 0u) << label;
    }
}

TEST(PendingFileRoutes, AnExclusiveCreateThatFailsLeavesNoPartOfTheFile) {
  struct Case {
    const char* failing;  // the call of the exclusive create that fails
    int nth;              // its nth call from the publish on (the Open and Close of the
                          // directory, which finds no locks, come first)
    std::string fault;
  };
  for (const Case& c : {Case{"Write", 1, "1.PAC cannot be written: No space left on device"},
                        {"ReadAt", 1, "1.PAC cannot be written: Input/output error"},
                        {"Open", 3, "1.PAC cannot be written: Permission denied"},
                        {"FileStatus", 2, "1.PAC cannot be written: Input/output error"},
                        {"Close", 3, "1.PAC cannot be written: Input/output error"}}) {
    FakeFileSystem disk;
    Take(disk, kExclusiveCreate);
    const std::string fault = CannotWrite([&] {
      PendingFile pending(Counting(5000), ".", "PAC file", disk);
      int calls = 0;
      disk.beforeCall = [&](std::string_view call) {
        if (call != c.failing || ++calls != c.nth) return 0;
        return std::string_view(c.failing) == "Write"  ? ENOSPC
               : std::string_view(c.failing) == "Open" ? EACCES
                                                       : EIO;
      };
      pending.PublishAs("1.PAC");
    });
    EXPECT_EQ(fault, c.fault) << c.failing;
    EXPECT_EQ(disk.Names(), std::vector<std::string>{}) << c.failing;
    EXPECT_EQ(disk.OpenCount(), 0u) << c.failing;
  }
}

// A named temporary is held by its run for as long as it lives: the next run that makes one in
// that folder removes those of runs that ended (a SIGKILL), and nothing else. On FUSE the held
// ones are the short ones, which a run that makes a PAC file there writes.
TEST(PendingFileTemporaries, OnlyThoseOfRunsThatEndedAreRemoved) {
  struct Case {
    const char* name;
    bool locks;
    bool fuse;
    std::vector<std::string> dead;  // what the next run removes
  };
  for (const Case& c : {Case{"locks", true, false, {".torven-Dead01"}},
                        {"no locks", false, false, {}},
                        {"FUSE", true, true, {"TORVENZ9.TMP", "torven0a.tmp"}}}) {
    FakeFileSystem disk;
    disk.unnamedFiles = false;
    disk.locks = c.locks;
    if (c.fuse) disk.fileSystemType = 0x65735546;
    disk.AddDirectory("out");
    PendingFile live(Counting(10), "out", "PAC file", disk, FinalName::kPlainShort);
    const std::vector<std::string> others = {".torven-a",     ".torven-abcdefg", "1.PAC",
                                             "torven-abcdef", "TORVEN1.TMP",     "TORVEN12.PAC"};
    for (const std::string& name : others) disk.AddFile("out/" + name, {1});
    disk.AddDirectory("out/.torven-folder");
    disk.AddDirectory("out/TORVENDD.TMP");
    disk.AddFile("out/.torven-Dead01", {1, 2});
    disk.AddFile("out/TORVENZ9.TMP", {1, 2});
    disk.AddFile("out/torven0a.tmp", {1, 2});  // FAT answers in either case
    disk.AddFile(".torven-Dead02", {3});       // in another folder
    const std::vector<std::string> before = disk.Names("out");
    std::vector<std::string> expected = before;
    for (const std::string& dead : c.dead) std::erase(expected, dead);
    {
      PendingFile next(Counting(10), "out", "PAC file", disk, FinalName::kPlainShort);
      EXPECT_EQ(disk.Names("out").size(), expected.size() + 1) << c.name;
    }
    EXPECT_EQ(disk.Names("out"), expected) << c.name;
    EXPECT_EQ(disk.Names("."), (std::vector<std::string>{".torven-Dead02", "out"})) << c.name;
    EXPECT_TRUE(live.PublishAs("out/2.PAC")) << c.name;
  }
}

// On FUSE, where some FAT file systems lose or damage entries of a folder when they rename to or
// from a long name, only a file that is to get a plain short name is renamed, from a temporary
// with a plain short name in capitals; any other is created exclusively, as without locks.
TEST(PendingFileTemporaries, OnFuseOnlyPlainShortNamesAreRenamed) {
  struct Case {
    bool fuse;
    FinalName finalName;
    bool shortTemporary;
    bool renamed;
  };
  for (const Case& c : {Case{false, FinalName::kAny, false, true},
                        {false, FinalName::kPlainShort, false, true},
                        {true, FinalName::kAny, false, false},
                        {true, FinalName::kPlainShort, true, true}}) {
    const std::string label = std::string(c.fuse ? "FUSE" : "ext4") +
                              (c.finalName == FinalName::kAny ? ", any name" : ", a short name");
    FakeFileSystem disk;
    Take(disk, kLockedRename);
    if (c.fuse) disk.fileSystemType = 0x65735546;
    int renames = 0;
    disk.beforeCall = [&](std::string_view call) { return renames += call == "Rename", 0; };
    std::vector<std::string> temporaries;
    for (int i = 1; i <= 40; ++i) {
      PendingFile pending(Counting(10), ".", "PAC file", disk, c.finalName);
      for (const std::string& name : disk.Names())
        if (!name.ends_with(".PAC")) temporaries.push_back(name);
      EXPECT_TRUE(pending.PublishAs(std::to_string(i) + ".PAC")) << label;
    }
    ASSERT_EQ(temporaries.size(), 40u) << label;
    for (const std::string& name : temporaries) {
      const bool plainShort =
          name.size() == 12 && name.starts_with("TORVEN") && name.ends_with(".TMP") &&
          std::all_of(name.begin(), name.end(),
                      [](char ch) { return std::isupper(ch) || std::isdigit(ch) || ch == '.'; });
      EXPECT_EQ(plainShort, c.shortTemporary) << label << ": " << name;
      if (!c.shortTemporary) {
        EXPECT_TRUE(name.starts_with(".torven-")) << label << ": " << name;
      }
    }
    EXPECT_EQ(renames, c.renamed ? 40 : 0) << label;
    EXPECT_EQ(disk.Names().size(), 40u) << label;
  }
}

// A file system that goes away part way (a FUSE daemon that dies) fails every call from then on:
// nothing can be removed, so a fault that may leave part of a file under its name says which.
TEST(PendingFileRoutes, AFileSystemThatGoesAwaySaysWhichFileMayBeLeft) {
  for (const Route& route : kRoutes) {
    FakeFileSystem counted;
    Take(counted, route);
    int calls = 0;
    counted.beforeCall = [&](std::string_view) { return ++calls, 0; };
    const std::vector<uint8_t> bytes = Counting(5000);
    counted.mostPerWrite = 1000;
    PendingFile(bytes, ".", "PAC file", counted).PublishAs("1.PAC");
    for (int lastCall = 0; lastCall < calls; ++lastCall) {
      const std::string label =
          std::string(route.name) + ", gone after call " + std::to_string(lastCall);
      FakeFileSystem disk;
      Take(disk, route);
      disk.mostPerWrite = 1000;
      int made = 0;
      disk.beforeCall = [&](std::string_view) { return ++made > lastCall ? ENOTCONN : 0; };
      const std::string fault = CannotWrite([&] {
        PendingFile pending(bytes, ".", "PAC file", disk);
        pending.PublishAs("1.PAC");
      });
      if (disk.Bytes("1.PAC") == bytes) continue;
      EXPECT_NE(fault.find("Transport endpoint is not connected"), std::string::npos) << label;
      if (disk.Bytes("1.PAC").has_value()) {
        EXPECT_NE(fault.find("; 1.PAC may be left incomplete"), std::string::npos)
            << label << ": " << fault;
      }
    }
  }
}

TEST(PendingFileWrites, AFailedCloseOfTheTemporaryIsAFailedWrite) {
  FakeFileSystem disk;
  disk.unnamedFiles = false;
  // A close can be the first to report that written data was lost, so the constructor may not
  // ignore its result. The message says "PAC file" because no final name has been given yet.
  disk.beforeCall = [](std::string_view call) { return call == "Close" ? EIO : 0; };
  EXPECT_EQ(CannotWrite([&] { PendingFile pending(Counting(10), ".", "PAC file", disk); }),
            "PAC file cannot be written: Input/output error");
  EXPECT_EQ(disk.Names(), std::vector<std::string>{});
}

TEST(PendingFileDirectories, ADirectoryThatVanishes) {
  struct Case {
    const char* name;
    std::string directory;
    // When true, the constructor must fail; when false, the constructor succeeds and the publish
    // must.
    bool vanishesBeforeCreation;
    std::string fault;
  };
  for (const Route& route : kRoutes) {
    for (const Case& c :
         {Case{"the working directory, before", ".", true,
               "PAC file cannot be created in the working directory: No such file or directory"},
          {"the working directory, after", ".", false,
           "out/1.PAC cannot be written: No such file or directory"},
          {"another directory, before", "out", true,
           "PAC file cannot be created in out: No such file or directory"},
          {"another directory, after", "out", false,
           "out/1.PAC cannot be written: No such file or directory"}}) {
      FakeFileSystem disk;
      Take(disk, route);
      disk.AddDirectory("out");
      if (c.vanishesBeforeCreation) disk.Remove(c.directory);
      const std::string fault = CannotWrite([&] {
        PendingFile pending(Counting(100), c.directory, "PAC file", disk);
        // Reached only when the constructor succeeded, so in the "before" cases the directory is
        // not removed twice.
        disk.Remove(c.directory);
        // The name lies in "out" in every case, even when the file was made in the working
        // directory, which is why both "after" messages begin with it.
        pending.PublishAs("out/1.PAC");
      });
      EXPECT_EQ(fault, c.fault) << c.name << ", " << route.name;
      EXPECT_EQ(disk.OpenCount(), 0u) << c.name << ", " << route.name;
    }
  }
}

TEST(ReadingFaults, AreReportedWithTheFilesName) {
  struct Case {
    const char* call;
    int error;
    std::string message;  // empty: read whole, the call tried again
  };
  // A failure of Open or FileStatus counts as opening and one of ReadAt as reading, which gives
  // the different verbs in the messages.
  for (const Case& c : {Case{"ReadAt", EIO, "SMALL.WAX cannot be read: Input/output error"},
                        {"ReadAt", EINTR, ""},
                        {"FileStatus", EIO, "SMALL.WAX cannot be opened: Input/output error"},
                        {"Open", EACCES, "SMALL.WAX cannot be opened: Permission denied"}}) {
    FakeFileSystem disk;
    // Stored in small letters and asked for in capitals: the message has to repeat the name the
    // caller gave, not the one on the disk.
    disk.AddFile("small.wax", Counting(300));
    bool failed = false;
    disk.beforeCall = [&](std::string_view call) {
      // Only the first matching call fails, so after EINTR the second try succeeds and the file is
      // read whole.
      if (call != c.call || failed) return 0;
      failed = true;
      return c.error;
    };
    std::string message;
    std::vector<uint8_t> bytes;
    try {
      bytes = ReadWhole("SMALL.WAX", 300, disk);
    } catch (const Fault& fault) {
      message = fault.message;
    }
    EXPECT_EQ(message, c.message) << c.call << " " << c.error;
    if (c.message.empty()) {
      EXPECT_EQ(bytes, Counting(300)) << c.call;
    }
    EXPECT_EQ(disk.OpenCount(), 0u) << c.call;
  }
}

TEST(ReadingFaults, ReadWholeNeverGivesBytesItCouldNotRead) {
  // A read error part way through (a disk, or a FUSE daemon that died) fails the whole file; short
  // and interrupted reads are read on.
  struct Case {
    int failAtCall;  // the ReadAt call (from 1) that fails, 0: none
    int error;
    // The most bytes one read gives, with SIZE_MAX for no cap.
    size_t mostPerRead;
    std::string message;  // empty: read whole
  };
  // These 3 MiB (3145728 bytes) must take at least three ReadAt calls even when none is cut short,
  // or the case that fails at the third would never meet its error.
  const std::vector<uint8_t> bytes = Counting(3 << 20);
  for (const Case& c :
       {Case{0, 0, SIZE_MAX, ""},
        {0, 0, 777, ""},
        {2, EINTR, SIZE_MAX, ""},
        {1, EIO, SIZE_MAX, "SMALL.WAX cannot be read: Input/output error"},
        {3, ENOTCONN, SIZE_MAX, "SMALL.WAX cannot be read: Transport endpoint is not connected"},
        {2, ECONNABORTED, 4096, "SMALL.WAX cannot be read: Software caused connection abort"}}) {
    FakeFileSystem disk;
    disk.AddFile("small.wax", bytes);
    disk.mostPerRead = c.mostPerRead;
    int calls = 0;
    disk.beforeCall = [&](std::string_view call) {
      // The count rises only on ReadAt and is 1 at the first comparison, so a failAtCall of 0
      // never matches.
      return call == "ReadAt" && ++calls == c.failAtCall ? c.error : 0;
    };
    std::string message;
    std::vector<uint8_t> read;
    try {
      // The limit is far above the file's size, so a result that is too short cannot be put down
      // to it.
      read = ReadWhole("SMALL.WAX", 1 << 30, disk);
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kCannotRead);
      message = fault.message;
    }
    EXPECT_EQ(message, c.message) << c.failAtCall << " " << c.error;
    if (c.message.empty()) {
      EXPECT_EQ(read, bytes) << c.failAtCall << " " << c.error;
    }
    EXPECT_EQ(disk.OpenCount(), 0u);
  }
}

}  // namespace
}  // namespace torven::files
