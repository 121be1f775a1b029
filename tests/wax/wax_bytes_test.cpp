/*
 * Checks that ReadAt fills the whole output buffer, copying the bytes that lie inside the file and
 * writing zeros for positions before its start or past its end.
 */
#include "wax/detail/wax_bytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace torven::wax {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ReadAt, GivesTheFileBytesWhereItHasThemAndZeroEverywhereElse) {
  const Bytes file = {1, 2, 3, 4};
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t position;
    size_t wanted;
    Bytes expected;
  };
  // Position -3 with 5 bytes covers positions -3 to 1: three zeros, then the bytes 1 and 2.
  for (const Case& c : {
           Case{0, 4, {1, 2, 3, 4}},
           {1, 2, {2, 3}},
           {2, 5, {3, 4, 0, 0, 0}},
           {-3, 5, {0, 0, 0, 1, 2}},
           {-2, 8, {0, 0, 1, 2, 3, 4, 0, 0}},
           {4, 3, {0, 0, 0}},
           {-3, 3, {0, 0, 0}},
           {0, 0, {}},
           // Far-off positions neither overflow nor reach the file.
           {kMax - 1, 4, {0, 0, 0, 0}},
           {kMin + 1, 4, {0, 0, 0, 0}},
       }) {
    // The 0xEE filling shows up in the comparison if ReadAt leaves a byte untouched.
    Bytes out(c.wanted, 0xEE);
    ReadAt(file, c.position, out);
    EXPECT_EQ(out, c.expected) << "position " << c.position << ", " << c.wanted << " bytes";
  }
  Bytes fromNothing(3, 0xEE);
  ReadAt({}, 0, fromNothing);
  EXPECT_EQ(fromNothing, Bytes(3, 0));
}

}  // namespace
}  // namespace torven::wax
