/*
 * Checks on the real file system how names are looked up without regard to letter case, how files
 * are read up to a limit, and how new files are published without replacing anything. The fixture
 * tests work in a scratch directory made the current directory. The publishing checks run in
 * forked children, because they change the umask, limits or available system calls of their
 * process. A failure inside a child is invisible to the parent's test framework, so children
 * report through an exit status or as text sent down a pipe, where empty text means success. The
 * palette lookup is tested on an in-memory file system instead.
 */
#include "files/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "base/fault.h"
#include "files/palette_file.h"
#include "restrictions.h"
#include "support/fake_file_system.h"
#include "support/run_program.h"

namespace torven::files {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using testing::ScratchDir;

// The same size and seed give the same bytes, so a failure can be repeated. The remainder lies in
// 0 to 254 and the added 1 moves it to 1 to 255, so a stretch of zeros in a file read back cannot
// pass for real content.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random() % 255 + 1);  // never 0
  return bytes;
}

// Runs `body` in a child process (for limits and working directories that must not leak into
// other tests) and gives its exit status.
int RunInChild(const std::function<int()>& body) {
  // The child works on copies of the parent's memory and working directory, so only the status
  // comes back. Expectations that fail inside `body` would not fail the parent's test.
  pid_t pid = fork();
  // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
  // parent, which could otherwise print the parent's pending output twice.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  // That cannot be mistaken for the small statuses the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Tests run inside a scratch directory, as the program runs in the user's working directory.
class FilesTest : public ::testing::Test {
 protected:
  // The old directory is saved before the change, since TearDown needs it to go back.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.path());
  }
  // Runs before the fixture's members are destroyed, so the process has left the scratch directory
  // by the time `scratch_` goes away.
  void TearDown() override { fs::current_path(previous_); }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    scratch_.Write(name, bytes);
  }

  ScratchDir scratch_;
  fs::path previous_;
};

TEST_F(FilesTest, FileExistsFindsNamesTheWayDosDoes) {
  fs::create_directories("sub/inner");
  fs::create_directories("onlydir/x.wax");
  fs::create_directories("plain");
  // Two directories that differ only in case need a case-sensitive file system. For "twin" neither
  // is exact, and "TWIN" comes first because 'W' (0x57) sorts before 'w' (0x77). So twin\F.WAX is
  // found, while twin\G.WAX is not, although Twin holds g.wax.
  fs::create_directories("Twin");
  fs::create_directories("TWIN");
  // Paired with the file a.TXT below. A.TXT matches both without being exact; A.txt sorts first
  // but is a directory, so as a last component it is passed over and the file is found.
  fs::create_directories("A.txt");
  Write("sub/small.wax", {1, 2, 3});
  Write("sub/other.wa", {1});
  Write("plain/readme", {1});
  Write(".hidden", {1});
  Write("TWIN/f.wax", {1});
  Write("Twin/g.wax", {1});
  Write("a.TXT", {1});
  Write("ro.pal", {1});
  fs::permissions("ro.pal", fs::perms::owner_read | fs::perms::group_read);
  // 104 characters, far beyond the 8.3 form, and looked up below in capitals.
  Write(std::string(100, 'n') + ".wax", {1});
  fs::create_symlink("sub/small.wax", "link.wax");
  fs::create_symlink("missing.wax", "dangling.wax");
  fs::create_symlink("sub", "dirlink");

  const std::string longName = std::string(100, 'N') + ".WAX";
  struct Case {
    // A view with a stated length, so the case with a NUL inside keeps its 15 characters. Taken as
    // a C string it would end after 13 and name the existing sub/small.wax.
    std::string_view name;
    bool exists;
  };
  for (const Case& c : {
           Case{"SUB\\SMALL.WAX", true},
           {"sub/small.wax", true},
           {"Sub/Small.Wax", true},
           {"SUB\\\\SMALL.WAX", true},
           {".\\SUB\\INNER\\..\\..\\sub\\SMALL.WAX", true},
           {"SUB\\SMALL.WAX\\", false},
           {"sub/small.wax\0X"sv, false},
           {"SUB\\SMALL.WA", false},
           {"NOSUCH\\SMALL.WAX", false},
           {"", false},
           {"\\", false},
           // Directories never count, however they are named.
           {"SUB", false},
           {"SUB\\INNER", false},
           {".", false},
           {"ONLYDIR\\X.WAX", false},
           {"ONLYDIR\\*", false},
           {"ONLYDIR\\*.WAX", false},
           // Wildcards, in the last component only.
           {"SUB\\*.WAX", true},
           {"SUB\\SM?LL.WAX", true},
           {"SUB\\SM??LL.WAX", false},
           {"SUB\\S*L.W*", true},
           {"SUB\\*.WA?", true},
           {"SUB\\*.XYZ", false},
           {"S?B\\SMALL.WAX", false},
           {"S*\\SMALL.WAX", false},
           {"PLAIN\\*.*", true},
           {"PLAIN\\README.*", true},
           {"PLAIN\\*", true},
           {"PLAIN\\?", false},
           // Links count by what they lead to.
           {"LINK.WAX", true},
           {"DANGLING.WAX", false},
           {"DIRLINK", false},
           {"DIRLINK\\SMALL.WAX", true},
           // Hidden and read-only files count.
           {".HIDDEN", true},
           {"RO.PAL", true},
           // Ambiguous spellings: the exact one, else the first in byte order of those of the
           // right kind (a directory on the way, a regular file at the end); no other is tried.
           {"twin\\F.WAX", true},
           {"twin\\G.WAX", false},
           {"Twin\\G.WAX", true},
           {"A.TXT", true},
           // The name is tested whole, however long.
           {longName, true},
       }) {
    EXPECT_EQ(FileExists(c.name), c.exists) << "\"" << c.name << "\"";
  }
}

TEST_F(FilesTest, FilesExistAgreesWithFileExistsForNamesHere) {
  Write("1.pac", {1});
  Write("3.PAC", {1});
  fs::create_directory("4.PAC");
  fs::create_symlink("3.PAC", "5.Pac");
  fs::create_symlink("nothing", "6.PAC");
  const std::vector<std::string> names = {"1.PAC", "2.PAC", "3.PAC", "4.PAC", "5.PAC", "6.PAC"};
  // The answers come back in the order of the names. 4.PAC is a directory and 6.PAC a link to
  // nothing, so both count as absent, while 5.Pac leads to a regular file and counts.
  const std::vector<bool> exist = FilesExist(names);
  ASSERT_EQ(exist.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(exist[i], FileExists(names[i])) << names[i];
  // The loop shows only that the two functions agree; this list also catches both being wrong in
  // the same way.
  EXPECT_EQ(exist, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(FilesTest, FileExistsTakesAbsoluteNamesInAnyCase) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1});
  std::string absolute = (scratch_.path() / "SUB" / "SMALL.WAX").string();
  // The capitals cover the whole path from the root, not just the part made here, so the
  // directories above the scratch directory must be matched without regard to case too.
  std::transform(absolute.begin(), absolute.end(), absolute.begin(), ::toupper);
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_TRUE(FileExists(absolute)) << absolute;
  EXPECT_FALSE(FileExists(absolute + "X"));
}

TEST_F(FilesTest, OpenResolvesLetterCaseAndPrefersTheExactSpelling) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1, 2, 3});
  // Both spellings exist with different contents, so the byte read shows which file was opened.
  // Each request has an exact match, which must win over the other spelling.
  Write("X.WAX", {'U'});
  Write("x.wax", {'l'});

  EXPECT_EQ(ReadWhole("SUB\\SMALL.WAX", 4), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadWhole("X.WAX", 4), std::vector<uint8_t>{'U'});
  EXPECT_EQ(ReadWhole("x.wax", 4), std::vector<uint8_t>{'l'});
}

TEST_F(FilesTest, ReadWholeHoldsTheFileUpToItsLimit) {
  // 3,215,728 bytes.
  const std::vector<uint8_t> bytes = Pattern(3 * 1024 * 1024 + 70000, 3);  // several reads
  Write("big.wax", bytes);
  Write("empty.wax", {});
  struct Case {
    const char* name;
    int64_t maxBytes;
    std::vector<uint8_t> expected;
  };
  for (const Case& c :
       {Case{"BIG.WAX", 1 << 30, bytes},
        Case{"big.wax", 5000, {bytes.begin(), bytes.begin() + 5000}}, Case{"EMPTY.WAX", 100, {}}}) {
    // A limit below the file's size is no error: it cuts the result, so 5000 gives the first 5000
    // bytes.
    EXPECT_EQ(ReadWhole(c.name, c.maxBytes), c.expected) << c.name << " " << c.maxBytes;
  }
}

// One sentence for each way an input cannot be used, whether found before reading or on opening.
TEST_F(FilesTest, AnInputThatCannotBeUsedIsSaidInOneSentence) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1});
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo("pipe.wax", 0600), 0);
  fs::create_symlink("nowhere", "dangling.wax");
  fs::create_symlink("sub", "dirlink.wax");
  // A link to itself can never be resolved. It has its own sentence, unlike the dangling link,
  // which is reported as a missing file.
  fs::create_symlink("loop.wax", "loop.wax");
  struct Case {
    std::string name;
    // The two sentences differ only for wildcards. FindInput accepts a pattern that matches
    // something, while ReadWhole refuses every pattern here, matching or not: SUB\NO*.WAX "does
    // not exist" for the one and "holds a wildcard" for the other.
    std::string found;  // FindInput's sentence; "" when it finds the file
    std::string read;   // ReadWhole's; "" when it reads the file
  };
  const std::string notRegular = " is not a regular file";
  const std::string missing = " does not exist";
  const std::string wildcards = " cannot be opened: the name holds a wildcard (* or ?)";
  for (const Case& c : {
           Case{"SUB\\SMALL.WAX", "", ""},
           {"SUB", "SUB" + notRegular, "SUB" + notRegular},
           {"SUB\\", "SUB\\" + notRegular, "SUB\\" + notRegular},
           {"PIPE.WAX", "PIPE.WAX" + notRegular, "PIPE.WAX" + notRegular},
           {"DIRLINK.WAX", "DIRLINK.WAX" + notRegular, "DIRLINK.WAX" + notRegular},
           {"/dev/null", "/dev/null" + notRegular, "/dev/null" + notRegular},
           {"NOSUCH.WAX", "NOSUCH.WAX" + missing, "NOSUCH.WAX" + missing},
           {"DANGLING.WAX", "DANGLING.WAX" + missing, "DANGLING.WAX" + missing},
           {"NOSUCH\\SMALL.WAX", "NOSUCH\\SMALL.WAX" + missing, "NOSUCH\\SMALL.WAX" + missing},
           {"SUB\\SMALL.WAX\\", "SUB\\SMALL.WAX\\" + missing, "SUB\\SMALL.WAX\\" + missing},
           {"", missing, missing},
           {"LOOP.WAX", "LOOP.WAX leads through a loop of symbolic links",
            "LOOP.WAX leads through a loop of symbolic links"},
           {"SUB\\*.WAX", "", "SUB\\*.WAX" + wildcards},
           {"SUB\\SMALL.WA?", "", "SUB\\SMALL.WA?" + wildcards},
           {"SUB\\NO*.WAX", "SUB\\NO*.WAX" + missing, "SUB\\NO*.WAX" + wildcards},
       }) {
    const std::optional<InputProblem> found = FindInput(c.name);
    EXPECT_EQ(found ? InputProblemText(c.name, *found) : "", c.found) << c.name;
    // FileExists has to be exactly the case in which FindInput reports no problem.
    EXPECT_EQ(FileExists(c.name), !found) << c.name;
    try {
      ReadWhole(c.name, 10);
      // Reached only when nothing was thrown, which is right just for an empty sentence. In the
      // other direction, a fault where "" is expected fails on the message comparison below.
      EXPECT_EQ(c.read, "") << c.name;
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kCannotRead) << c.name;
      EXPECT_EQ(fault.message, c.read);
    }
  }
}

TEST_F(FilesTest, ReadWholeReadsUpToItsBound) {
  const std::vector<uint8_t> bytes = Pattern(70000, 7);
  Write("big.wax", bytes);
  Write("empty.wax", {});
  struct Case {
    const char* name;
    size_t maxBytes;
    std::vector<uint8_t> expected;
  };
  // The limits lie above, at and below the file's 70000 bytes. A limit of 0 gives no bytes and no
  // fault.
  for (const Case& c : {Case{"BIG.WAX", 100000, bytes},
                        {"big.wax", 70000, bytes},
                        {"BIG.WAX", 768, {bytes.begin(), bytes.begin() + 768}},
                        {"BIG.WAX", 0, {}},
                        {"EMPTY.WAX", 768, {}}}) {
    EXPECT_EQ(ReadWhole(c.name, c.maxBytes), c.expected) << c.name << " " << c.maxBytes;
  }
}

TEST_F(FilesTest, ReadWholeRefusesWhatIsNoRegularFileAtOnce) {
  ASSERT_EQ(mkfifo("pipe.pal", 0600), 0);
  // Starts with one byte, so that the check for emptiness below proves the call cleared the vector
  // and did not merely leave it alone.
  std::vector<uint8_t> bytes{1};
  // The FIFO could block for ever, and /dev/zero would gladly supply the 768 bytes, so the kind of
  // file has to be checked rather than the outcome of reading.
  for (const char* name : {"PIPE.PAL", "/dev/zero"}) {
    const std::optional<InputProblem> problem = TryReadWhole(name, 768, bytes);
    ASSERT_TRUE(problem.has_value()) << name;
    EXPECT_EQ(problem->fault, InputFault::kNotRegularFile) << name;
    EXPECT_TRUE(bytes.empty()) << name;
  }
}

// What a check found wrong, added to `problems`.
void Check(std::string& problems, bool ok, const std::string& what) {
  // Collects text instead of using EXPECT, because the checks run in a child whose only way back
  // to the parent is the pipe in InChild.
  if (!ok) problems += " " + what + ";";
}

// How many entries here are not in `expected`: each temporary counts 1, anything else 1000.
size_t Temporaries(const ScratchDir& dir, const std::vector<std::string>& expected) {
  // Callers compare the sum with 0 or 1, so a stray entry can never pass as a temporary: one
  // temporary and one stray give 1001.
  size_t count = 0;
  for (const std::string& name : dir.Names()) {
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
    count += name.starts_with(".torven-") ? 1 : 1000;  // anything else counts as many
  }
  return count;
}

// `temporaries` is how many named temporaries may be seen while the file waits: 0 with unnamed
// files, 1 without them.
std::string PublishesWhole(const ScratchDir& dir, size_t temporaries) {
  std::string problems;
  const std::vector<uint8_t> bytes = Pattern(100000, 9);
  // Fixes the mode expected below whatever umask the tests were started with: 0666 without the
  // bits of 022 is 0644.
  umask(022);
  {
    PendingFile pending(bytes, ".", "PAC file");
    Check(problems, Temporaries(dir, {}) == temporaries, "no name or one temporary before");
    Check(problems, pending.PublishAs("1.PAC"), "published");
  }
  // Checked after the block, once `pending` is destroyed, so a temporary it failed to remove would
  // show up here.
  Check(problems, dir.Names() == std::vector<std::string>{"1.PAC"}, "only 1.PAC after");
  Check(problems, dir.Read("1.PAC") == bytes, "the bytes");
  struct stat status {};
  Check(problems, stat("1.PAC", &status) == 0 && (status.st_mode & 07777) == 0644, "mode 0644");
  return problems;
}

// The taken names are a file and a directory, since neither kind of entry may be replaced. A
// refusal returns false instead of throwing and leaves the pending file usable, so the same object
// then takes 3.PAC.
std::string NeverReplaces(const ScratchDir& dir, size_t temporaries) {
  std::string problems;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  dir.Write("1.PAC", old);
  fs::create_directories("2.PAC");
  {
    PendingFile pending(std::vector<uint8_t>{'n', 'e', 'w'}, ".", "PAC file");
    Check(problems, !pending.PublishAs("1.PAC"), "1.PAC refused");
    Check(problems, !pending.PublishAs("2.PAC"), "2.PAC refused");
    Check(problems, dir.Read("1.PAC") == old, "1.PAC untouched");
    // The file waits for the next try.
    Check(problems, Temporaries(dir, {"1.PAC", "2.PAC"}) == temporaries, "the file waits");
    Check(problems, pending.PublishAs("3.PAC"), "3.PAC taken");
  }
  Check(problems, dir.Names() == std::vector<std::string>{"1.PAC", "2.PAC", "3.PAC"}, "names");
  Check(problems, dir.Read("1.PAC") == old, "1.PAC untouched at the end");
  Check(problems, dir.Read("3.PAC") == std::vector<uint8_t>{'n', 'e', 'w'}, "3.PAC's bytes");
  return problems;
}

// Covers a file with content, an empty one, and one whose publishing throws. The count of
// temporaries goes unused, because only the state after destruction matters.
std::string LeavesNothingUnpublished(const ScratchDir& dir, size_t) {
  std::string problems;
  { PendingFile pending(Pattern(1000, 1), ".", "PAC file"); }
  { PendingFile pending(std::vector<uint8_t>{}, ".", "PAC file"); }
  {
    PendingFile pending(Pattern(10, 2), ".", "PAC file");
    try {
      pending.PublishAs("NOSUCH/1.PAC");
      Check(problems, false, "published into a missing directory");
    } catch (const Fault& fault) {
      Check(problems,
            fault.kind == FaultKind::kCannotWrite &&
                fault.message == "NOSUCH/1.PAC cannot be written: No such file or directory",
            "the message: " + fault.message);
    }
  }
  Check(problems, dir.Names().empty(), "nothing left");
  return problems;
}

std::string LeavesNothingWhenAWriteFails(const ScratchDir& dir, size_t) {
  std::string problems;
  // Going past the size limit raises SIGXFSZ, which kills the process by default. With the signal
  // ignored, the write fails with EFBIG instead, the "File too large" expected below.
  signal(SIGXFSZ, SIG_IGN);
  // 4096 bytes leave room for part of the 100000, so the failure comes with a file already begun.
  // Lowering the hard limit cannot be undone without privilege, one reason to run this in a child.
  rlimit limit{.rlim_cur = 4096, .rlim_max = 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  try {
    // The bytes are written by the constructor, so the fault must come before any call of
    // PublishAs.
    PendingFile pending(Pattern(100000, 4), ".", "PAC file");
    Check(problems, false, "written past the limit");
  } catch (const Fault& fault) {
    Check(problems,
          fault.kind == FaultKind::kCannotWrite &&
              fault.message == "PAC file cannot be written: File too large",
          "the message: " + fault.message);
  }
  Check(problems, dir.Names().empty(), "nothing left");
  return problems;
}

// Runs `checks` in a child process, on a file system with unnamed files or, when `refuseUnnamed`,
// without them; gives what the checks found wrong.
std::string InChild(const ScratchDir& dir, bool refuseUnnamed,
                    std::string (*checks)(const ScratchDir&, size_t)) {
  int ends[2];
  if (pipe(ends) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    // Unnamed files are refused after the fork, so the change stays in the child. If that cannot
    // be arranged, the checks are skipped and the text says so, which fails the test rather than
    // passing it on the wrong route.
    std::string problems = refuseUnnamed && !testing::RefuseUnnamedFiles()
                               ? std::string("the filter was refused")
                               : checks(dir, refuseUnnamed ? 1 : 0);
    if (write(ends[1], problems.data(), problems.size()) < 0) _exit(2);
    _exit(0);
  }
  // The parent has to give up its own writing end, or the loop below would never see the end of
  // the pipe and would wait for ever.
  close(ends[1]);
  std::string problems;
  char chunk[512];
  // Reads to the end before waiting for the child. Waiting first could deadlock: a child with more
  // text than the pipe holds would block in write and never exit.
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) problems.append(chunk, n);
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Adds a problem even when no text arrived, so a child that crashed or could not write (status
  // 2) is not taken for a success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problems += " the child failed;";
  return problems;
}

TEST(PaletteBesideWax, NamesThePaletteInTheWaxFilesDirectoryAsItIsSpelt) {
  testing::FakeFileSystem disk;
  disk.AddDirectory("sub");
  disk.AddFile("sub/raredev.pal", {1});
  disk.AddDirectory("Two");
  disk.AddFile("Two/RAREDEV.PAL", {1});
  disk.AddDirectory("none");
  disk.AddFile("none/X.WAX", {1});
  struct Case {
    std::string waxFileName;
    std::optional<std::string> palette;
  };
  // The result carries the directory's spelling on disk, not the caller's: ./TWO/X.WAX gives
  // ./Two/RAREDEV.PAL. The WAX file itself need not exist, as sub holds only the palette, and a
  // missing directory gives no palette rather than a fault.
  for (const Case& c : {Case{"X.WAX", std::nullopt},
                        {"sub/X.WAX", "sub/raredev.pal"},
                        {"SUB\\X.WAX", "sub/raredev.pal"},
                        {"./TWO/X.WAX", "./Two/RAREDEV.PAL"},
                        {"none/X.WAX", std::nullopt},
                        {"gone/X.WAX", std::nullopt}}) {
    EXPECT_EQ(PaletteBesideWax(c.waxFileName, disk), c.palette) << c.waxFileName;
  }
}

TEST(PendingFileTest, PublishesWholeNeverReplacesAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string (*checks)(const ScratchDir&, size_t);
  };
  // Each of the four checks runs twice, with and without unnamed files, and each run gets a new
  // scratch directory so that leftovers cannot carry over.
  for (bool refuseUnnamed : {false, true}) {
    for (const Case& c : {Case{"published whole as a normal new file", PublishesWhole},
                          {"never replaces an existing entry", NeverReplaces},
                          {"an unpublished file leaves nothing", LeavesNothingUnpublished},
                          {"a failed write leaves nothing", LeavesNothingWhenAWriteFails}}) {
      ScratchDir dir;
      const fs::path previous = fs::current_path();
      // The child inherits this directory through fork, which makes "." and the bare names in the
      // checks refer to the scratch directory.
      fs::current_path(dir.path());
      EXPECT_EQ(InChild(dir, refuseUnnamed, c.checks), "")
          << c.name << (refuseUnnamed ? ", named temporaries" : ", unnamed files");
      fs::current_path(previous);
    }
  }
}

// Exit statuses of the child processes below.
constexpr int kRightFault = 0;
constexpr int kWrongFault = 1;
constexpr int kNoFault = 2;

// Turns the outcome into an exit status, so the parent can tell a wrong kind or message (1) from
// no fault at all (2).
int ExpectCannotWrite(const std::function<void()>& body, const std::string& message) {
  try {
    body();
  } catch (const Fault& fault) {
    return fault.kind == FaultKind::kCannotWrite && fault.message == message ? kRightFault
                                                                             : kWrongFault;
  }
  return kNoFault;
}

TEST_F(FilesTest, AFileThatCannotBeCreatedIsReported) {
  int status = RunInChild([] {
    fs::create_directory("gone");
    fs::current_path("gone");
    // The child removes the directory it stands in. It remains the working directory but can take
    // no new entries, so creating a file there fails with ENOENT. Done in the test process, this
    // would leave that process without a usable directory.
    fs::remove("../gone");
    return ExpectCannotWrite(
        [] { PendingFile pending(Pattern(10, 4), ".", "PAC file"); },
        "PAC file cannot be created in the working directory: No such file or directory");
  });
  EXPECT_EQ(status, kRightFault);
  // The child removed "gone" itself, so an empty scratch directory shows that the failed creation
  // left nothing elsewhere in it.
  EXPECT_TRUE(scratch_.Names().empty());
}

}  // namespace
}  // namespace torven::files
