/*
 * Feeds terminal bytes to a KeyReader and checks the keys that Next gives back. The flag passed to
 * Next says whether the input has settled: with false an unfinished sequence is held and Next
 * returns an empty string, with true it is resolved without waiting for more. A table covers
 * settled input, and the other tests feed bytes in pieces, add sequences of their own or look at
 * an ESC that starts nothing.
 */
#include "terminal/detail/key_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_display.h"

namespace torven::terminal {
namespace {

using testing::kDown;
using testing::kEsc;
using testing::kF1;
using testing::kUp;

// Every key the bytes make once no more bytes follow.
std::vector<std::string> KeysOf(const std::string& bytes) {
  KeyReader reader;
  reader.Feed(bytes);
  std::vector<std::string> keys;
  // An empty string means that no key is left. The NUL key does not end the loop, since it is a
  // string of length one.
  for (std::string key = reader.Next(true); !key.empty(); key = reader.Next(true))
    keys.push_back(key);
  EXPECT_TRUE(reader.Empty());
  return keys;
}

TEST(KeyReaderTest, BytesBecomeKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
  };
  // The length is given because the key begins with a NUL byte, where a plain C string would end.
  const std::string kRight = std::string("\0\x4d", 2);
  const Case cases[] = {
      {"ordinary keys", "a1\r", {"a", "1", "\r"}},
      {"ESC at the end of input", "\x1b", {kEsc}},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C", {kUp, kDown, kRight}},
      {"cursor keys in application mode", "\x1bOA\x1bOB", {kUp, kDown}},
      {"F1 both ways", "\x1bOP\x1b[11~", {kF1, kF1}},
      {"F1 on the Linux console", "\x1b[[A", {kF1}},
      {"a sequence then a key", "\x1b[Ax", {kUp, "x"}},
      {"ESC then a letter", "\x1bx", {kEsc, "x"}},
      {"ESC twice then Up", "\x1b\x1b\x1b[A", {kEsc, kEsc, kUp}},
      {"F1 in the VT220 form and the Linux console's", "\x1b[11~\x1b[[A", {kF1, kF1}},
      {"an unknown sequence is dropped whole", "\x1b[Zx\x1b[1;5P\x1bO2Qy", {"x", "y"}},
      {"a sequence cut off by the end is dropped", "\x1b[1", {}},
      {"a broken sequence ends before the byte that breaks it", "\x1b[1\ra", {"\r", "a"}},
      {"late answers of the terminal",
       "\x1b[?62;4c\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0/0/0\a\x1b[A",
       {kUp}},
      {"a NUL byte is a key", std::string("\0", 1), {std::string("\0", 1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.name;
}

TEST(KeyReaderTest, WaitsForTheRestOfASequenceUntilSettled) {
  KeyReader reader;
  reader.Feed("a\x1b");
  EXPECT_EQ(reader.Next(false), "a");
  // The ESC could still begin a sequence, so it is held back rather than given out as a key.
  EXPECT_EQ(reader.Next(false), "");
  EXPECT_TRUE(reader.Undecided());
  reader.Feed("[1");
  EXPECT_EQ(reader.Next(false), "");
  // The three pieces join up to ESC [ 1 1 ~, one of the forms of F1.
  reader.Feed("1~");
  EXPECT_EQ(reader.Next(false), kF1);
  EXPECT_TRUE(reader.Empty());

  reader.Feed("\x1b[");
  EXPECT_EQ(reader.Next(false), "");
  // Once settled, the unfinished ESC [ is dropped instead of coming out as keys.
  EXPECT_EQ(reader.Next(true), "");
  EXPECT_TRUE(reader.Empty());
}

TEST(KeyReaderTest, TheTerminalDescriptionsFormsWin) {
  KeyReader reader;
  reader.Add({"\x1b[25~", 59});  // a terminal whose F1 is another VT220 key's form
  // This form means F1 by default, but the added entry takes its place: 60 comes out as a NUL byte
  // followed by 0x3c.
  reader.Add({"\x1b[11~", 60});
  reader.Add({"\x7f", 83});  // no sequence: left to be a key of its own
  reader.Feed("\x1b[25~\x1b[11~\x7f");
  EXPECT_EQ(reader.Next(true), kF1);
  EXPECT_EQ(reader.Next(true), std::string("\0\x3c", 2));
  EXPECT_EQ(reader.Next(true), "\x7f");
}

TEST(KeyReaderTest, EscBeforeWhatStartsNoSequenceIsAloneAtOnce) {
  KeyReader reader;
  // No sequence starts with ESC q, so the ESC is decided although Next is told that more may come.
  reader.Feed("\x1bq");
  EXPECT_FALSE(reader.Undecided());
  EXPECT_EQ(reader.Next(false), kEsc);
  EXPECT_EQ(reader.Next(false), "q");
}

}  // namespace
}  // namespace torven::terminal
