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
#include "restrictions.h"
#include "support/run_program.h"

namespace torven::files {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using testing::ScratchDir;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random() % 255 + 1);  // never 0
  return bytes;
}

// What ReadAt must give: the file's bytes where it has them, 0 everywhere else.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& file, int64_t position, size_t length) {
  std::vector<uint8_t> bytes(length, 0);
  for (size_t i = 0; i < length; ++i) {
    // Unsigned arithmetic, so that positions near the ends of the range cannot overflow.
    uint64_t at = static_cast<uint64_t>(position) + i;
    if (at < file.size()) bytes[i] = file[at];
  }
  return bytes;
}

std::vector<uint8_t> Read(InputFile& file, int64_t position, size_t length) {
  std::vector<uint8_t> bytes(length, 0xEE);
  file.ReadAt(position, bytes);
  return bytes;
}

// Runs `body` in a child process (for limits and working directories that must not leak into
// other tests) and gives its exit status.
int RunInChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Tests run inside a scratch directory, as the program runs in the user's working directory.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.path());
  }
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
  fs::create_directories("Twin");
  fs::create_directories("TWIN");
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
  Write(std::string(100, 'n') + ".wax", {1});
  fs::create_symlink("sub/small.wax", "link.wax");
  fs::create_symlink("missing.wax", "dangling.wax");
  fs::create_symlink("sub", "dirlink");

  const std::string longName = std::string(100, 'N') + ".WAX";
  struct Case {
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
  const std::vector<bool> exist = FilesExist(names);
  ASSERT_EQ(exist.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(exist[i], FileExists(names[i])) << names[i];
  EXPECT_EQ(exist, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(FilesTest, FileExistsTakesAbsoluteNamesInAnyCase) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1});
  std::string absolute = (scratch_.path() / "SUB" / "SMALL.WAX").string();
  std::transform(absolute.begin(), absolute.end(), absolute.begin(), ::toupper);
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_TRUE(FileExists(absolute)) << absolute;
  EXPECT_FALSE(FileExists(absolute + "X"));
}

TEST_F(FilesTest, OpenResolvesLetterCaseAndPrefersTheExactSpelling) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1, 2, 3});
  Write("X.WAX", {'U'});
  Write("x.wax", {'l'});

  InputFile small = InputFile::Open("SUB\\SMALL.WAX");
  EXPECT_EQ(small.Size(), 3);
  EXPECT_EQ(Read(small, 0, 4), (std::vector<uint8_t>{1, 2, 3, 0}));

  InputFile upper = InputFile::Open("X.WAX");
  EXPECT_EQ(Read(upper, 0, 1), std::vector<uint8_t>{'U'});
  InputFile lower = InputFile::Open("x.wax");
  EXPECT_EQ(Read(lower, 0, 1), std::vector<uint8_t>{'l'});
}

TEST_F(FilesTest, OpenReportsWhyItCannot) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1});
  struct Case {
    std::string_view name;
    std::string message;
  };
  for (const Case& c : {
           Case{"SUB\\*.WAX", "SUB\\*.WAX cannot be opened: the name holds wildcard characters"},
           {"SUB\\SMALL.WA?",
            "SUB\\SMALL.WA? cannot be opened: the name holds wildcard characters"},
           {"SUB", "SUB cannot be opened: Is a directory"},
           {"NOSUCH.WAX", "NOSUCH.WAX cannot be opened: No such file or directory"},
           {"", " cannot be opened: No such file or directory"},
           {"SUB\\SMALL.WAX\\", "SUB\\SMALL.WAX\\ cannot be opened: Not a directory"},
       }) {
    try {
      InputFile::Open(c.name);
      ADD_FAILURE() << "opened \"" << c.name << "\"";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kCannotRead) << c.name;
      EXPECT_EQ(fault.message, c.message);
    }
    try {
      ReadWhole(c.name, 1000);
      ADD_FAILURE() << "read \"" << c.name << "\"";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kCannotRead) << c.name;
      EXPECT_EQ(fault.message, c.message);
    }
  }
}

TEST_F(FilesTest, ReadWholeHoldsTheFileUpToItsLimit) {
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
    EXPECT_EQ(ReadWhole(c.name, c.maxBytes), c.expected) << c.name << " " << c.maxBytes;
  }
}

TEST_F(FilesTest, EntriesThatAreNoRegularFileAreToldFromMissingOnes) {
  fs::create_directories("sub");
  Write("sub/small.wax", {1});
  ASSERT_EQ(mkfifo("pipe.wax", 0600), 0);
  fs::create_symlink("nowhere", "dangling.wax");
  fs::create_symlink("sub", "dirlink.wax");
  struct Case {
    std::string name;
    bool noRegularFile;
  };
  for (const Case& c : {Case{"SUB", true},
                        {"PIPE.WAX", true},
                        {"DIRLINK.WAX", true},
                        {"/dev/null", true},
                        {"SUB\\", true},
                        {"SUB\\SMALL.WAX", false},
                        {"NOSUCH.WAX", false},
                        {"DANGLING.WAX", false},
                        {"", false}}) {
    EXPECT_EQ(NamesNoRegularFile(c.name), c.noRegularFile) << c.name;
    EXPECT_FALSE(FileExists(c.name) && c.noRegularFile) << c.name;
  }
}

TEST_F(FilesTest, ReadAtGivesZerosWhereTheFileHasNoBytes) {
  constexpr int64_t kBlock = 64 * 1024;  // a multiple of any cache block size
  const std::vector<uint8_t> bytes = Pattern(3 * kBlock + 123, 7);
  const int64_t size = static_cast<int64_t>(bytes.size());
  Write("big.wax", bytes);
  Write("empty.wax", {});

  struct Case {
    int64_t position;
    size_t length;
  };
  const Case cases[] = {
      {0, 16},
      {1000, 12},
      {size - 5, 16},         // straddles the end
      {size, 16},             // starts at the end
      {size + 1000, 12},      // wholly past the end
      {INT64_MAX - 3, 16},    // far past the end
      {-100, 16},             // wholly before the start
      {-5, 16},               // straddles 0
      {INT64_MIN, 16},        // far before the start
      {kBlock - 7, 16},       // across a block boundary
      {2 * kBlock - 1, 2},    // across the next one
      {-10, 32 * 1024},       // a cell-sized read from before the start
      {1000, 200000},         // a large read past the end
      {-kBlock, 5 * kBlock},  // covers everything and more
      {0, 0},
  };
  InputFile memory = InputFile::FromBytes(bytes);
  InputFile file = InputFile::Open("BIG.WAX");
  EXPECT_EQ(memory.Size(), size);
  EXPECT_EQ(file.Size(), size);
  for (const Case& c : cases) {
    std::vector<uint8_t> expected = Expected(bytes, c.position, c.length);
    EXPECT_EQ(Read(memory, c.position, c.length), expected) << "memory at " << c.position;
    EXPECT_EQ(Read(file, c.position, c.length), expected) << "file at " << c.position;
  }

  InputFile empty = InputFile::Open("EMPTY.WAX");
  InputFile emptyMemory = InputFile::FromBytes({});
  EXPECT_EQ(empty.Size(), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(Read(empty, c.position, c.length), std::vector<uint8_t>(c.length, 0));
    EXPECT_EQ(Read(emptyMemory, c.position, c.length), std::vector<uint8_t>(c.length, 0));
  }
}

TEST_F(FilesTest, ReadAtStaysRightAcrossManyScatteredReads) {
  // Larger than the cache (2 MiB), so blocks are evicted and read again.
  const std::vector<uint8_t> bytes = Pattern(3 * 1024 * 1024 + 77, 11);
  Write("big.wax", bytes);
  InputFile file = InputFile::Open("big.wax");
  std::mt19937 random(3);
  const int64_t size = static_cast<int64_t>(bytes.size());
  std::uniform_int_distribution<int64_t> position(-1000, size + 1000);
  std::uniform_int_distribution<size_t> shortLength(0, 40);
  std::uniform_int_distribution<size_t> longLength(0, 150000);
  for (int i = 0; i < 3000; ++i) {
    int64_t at = position(random);
    // Mostly small fields near the last one, now and then a cell-sized or larger read.
    if (i % 3 != 0) at = std::clamp<int64_t>(at % 4096 + (i * 997) % size, -50, size + 50);
    size_t length = (i % 10 == 0) ? longLength(random) : shortLength(random);
    ASSERT_EQ(Read(file, at, length), Expected(bytes, at, length)) << at << " " << length;
  }
}

TEST_F(FilesTest, ReadAtGivesZerosWhenTheFileShrankAfterOpening) {
  const std::vector<uint8_t> bytes = Pattern(200000, 5);
  Write("shrinks.wax", bytes);
  InputFile file = InputFile::Open("SHRINKS.WAX");
  fs::resize_file("shrinks.wax", 10);
  EXPECT_EQ(Read(file, 0, 12),
            Expected(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), 0, 12));
  EXPECT_EQ(Read(file, 150000, 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(Read(file, 0, 100000), Expected({bytes.begin(), bytes.begin() + 10}, 0, 100000));
}

// What a check found wrong, added to `problems`.
void Check(std::string& problems, bool ok, const std::string& what) {
  if (!ok) problems += " " + what + ";";
}

// How many entries here are not in `expected`: each temporary counts 1, anything else 1000.
size_t Temporaries(const ScratchDir& dir, const std::vector<std::string>& expected) {
  size_t count = 0;
  for (const std::string& name : dir.Names()) {
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
    count += name.starts_with(".torven-") ? 1 : 1000;  // anything else counts as many
  }
  return count;
}

std::string PublishesWhole(const ScratchDir& dir, size_t temporaries) {
  std::string problems;
  const std::vector<uint8_t> bytes = Pattern(100000, 9);
  umask(022);
  {
    PendingFile pending(bytes, ".", "PAC file");
    Check(problems, Temporaries(dir, {}) == temporaries, "no name or one temporary before");
    Check(problems, pending.PublishAs("1.PAC"), "published");
  }
  Check(problems, dir.Names() == std::vector<std::string>{"1.PAC"}, "only 1.PAC after");
  Check(problems, dir.Read("1.PAC") == bytes, "the bytes");
  struct stat status {};
  Check(problems, stat("1.PAC", &status) == 0 && (status.st_mode & 07777) == 0644, "mode 0644");
  return problems;
}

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
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{.rlim_cur = 4096, .rlim_max = 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  try {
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
    std::string problems = refuseUnnamed && !testing::RefuseUnnamedFiles()
                               ? std::string("the filter was refused")
                               : checks(dir, refuseUnnamed ? 1 : 0);
    if (write(ends[1], problems.data(), problems.size()) < 0) _exit(2);
    _exit(0);
  }
  close(ends[1]);
  std::string problems;
  char chunk[512];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) problems.append(chunk, n);
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problems += " the child failed;";
  return problems;
}

TEST(PendingFileTest, PublishesWholeNeverReplacesAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string (*checks)(const ScratchDir&, size_t);
  };
  for (bool refuseUnnamed : {false, true}) {
    for (const Case& c : {Case{"published whole as a normal new file", PublishesWhole},
                          {"never replaces an existing entry", NeverReplaces},
                          {"an unpublished file leaves nothing", LeavesNothingUnpublished},
                          {"a failed write leaves nothing", LeavesNothingWhenAWriteFails}}) {
      ScratchDir dir;
      const fs::path previous = fs::current_path();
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
    fs::remove("../gone");
    return ExpectCannotWrite(
        [] { PendingFile pending(Pattern(10, 4), ".", "PAC file"); },
        "PAC file cannot be created in the working directory: No such file or directory");
  });
  EXPECT_EQ(status, kRightFault);
  EXPECT_TRUE(scratch_.Names().empty());
}

}  // namespace
}  // namespace torven::files
