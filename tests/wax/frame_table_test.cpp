#include "wax/frame_table.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fault.h"
#include "waxgen/wax_builder.h"

namespace torven::wax {
namespace {

using Bytes = std::vector<uint8_t>;
using Offsets = std::vector<int32_t>;

// Fixtures are written word by word at byte offsets: the action table at 32, an action's sequence
// slots at its offset + 28, a sequence's frame slots at its offset + 16.
void Put(Bytes& file, int64_t offset, const Offsets& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    waxgen::PokeS32(file, static_cast<size_t>(offset) + 4 * i, words[i]);
  }
}

Bytes Header(int32_t frameCount, const Offsets& actionTable) {
  Bytes file(160, 0);
  Put(file, 8, {frameCount});
  Put(file, 32, actionTable);
  return file;
}

void PutAction(Bytes& file, int32_t at, const Offsets& sequences) {
  Put(file, at + 28, sequences);
}
void PutSequence(Bytes& file, int32_t at, const Offsets& frames) {
  Put(file, at + 16, frames);
}

FrameTable Walk(const Bytes& file) {
  return BuildFrameTable(LoadWaxImage(file), "SMALL.WAX");
}

// Sequences at 6000 + 200 i, each listing the single frame offset 100000 + i, so the frame table
// tells which sequences were walked in which order.
int32_t SequenceAt(int i) {
  return 6000 + 200 * i;
}
int32_t MarkOf(int i) {
  return 100000 + i;
}
void PutMarkedSequences(Bytes& file, int count) {
  for (int i = 0; i < count; ++i) PutSequence(file, SequenceAt(i), {MarkOf(i)});
}

TEST(BuildFrameTable, DistinctSequencesInFirstSeenOrder) {
  // 8 sequences, each in 4 of the action's 32 slots, first seen in the order 5 2 7 4 1 6 3 0.
  Bytes file = Header(8, {1000});
  Offsets slots;
  for (int j = 0; j < 32; ++j) slots.push_back(SequenceAt((5 + 5 * j) % 8));
  PutAction(file, 1000, slots);
  PutMarkedSequences(file, 8);
  EXPECT_EQ(Walk(file).offsets, (Offsets{MarkOf(5), MarkOf(2), MarkOf(7), MarkOf(4), MarkOf(1),
                                         MarkOf(6), MarkOf(3), MarkOf(0)}));
}

TEST(BuildFrameTable, SequencesSharedByActionsAreWalkedOnce) {
  Bytes file = Header(3, {1000, 1200});
  PutAction(file, 1000, {SequenceAt(0), SequenceAt(1)});
  PutAction(file, 1200, {SequenceAt(1), SequenceAt(0), SequenceAt(2), SequenceAt(1)});
  PutMarkedSequences(file, 3);
  EXPECT_EQ(Walk(file).offsets, (Offsets{MarkOf(0), MarkOf(1), MarkOf(2)}));
}

TEST(BuildFrameTable, EmptyFrameSlotsAreSkippedNotEnding) {
  Bytes file = Header(3, {1000});
  PutAction(file, 1000, {2000});
  // A, B, 0, 0, then a negative slot, C in slot 10, 0 elsewhere.
  PutSequence(file, 2000, {5000, 5100, 0, 0, -7, 0, 0, 0, 0, 0, 5200});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000, 5100, 5200}));
}

TEST(BuildFrameTable, FrameInTwoSequencesGetsTwoNumbers) {
  Bytes file = Header(4, {1000});
  PutAction(file, 1000, {2000, 2200});
  PutSequence(file, 2000, {5000, 5100});
  PutSequence(file, 2200, {5100, 5200});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000, 5100, 5100, 5200}));
}

TEST(BuildFrameTable, ActionCountEndsAtFirstZeroAfterEntryOne) {
  struct Case {
    const char* name;
    Offsets nonZeroEntries;  // 1-based action table entries that hold an action
    int walkedActions;       // actions 1 to this are walked
  };
  Offsets all32;
  for (int i = 1; i <= 32; ++i) all32.push_back(i);
  for (const Case& c : {Case{"1-3 and 5", {1, 2, 3, 5}, 3}, Case{"entry 2 zero", {1, 3, 4}, 1},
                        Case{"all 32", all32, 32}, Case{"entry 1 zero still counts", {2, 3}, 3}}) {
    Offsets actionTable(32, 0);
    Bytes file = Header(32, {});
    for (int entry : c.nonZeroEntries) {
      int32_t action = 160 + 156 * (entry - 1);
      actionTable[static_cast<size_t>(entry - 1)] = action;
      PutAction(file, action, {SequenceAt(entry - 1)});
    }
    Put(file, 32, actionTable);
    PutMarkedSequences(file, 32);
    Offsets expected;
    for (int entry = 1; entry <= c.walkedActions; ++entry) {
      if (actionTable[static_cast<size_t>(entry - 1)] != 0) expected.push_back(MarkOf(entry - 1));
    }
    expected.resize(32, 0);
    EXPECT_EQ(Walk(file).offsets, expected) << c.name;
  }
}

TEST(BuildFrameTable, ZeroOffsetsLeadNowhere) {
  // The header holds positive words where a sequence at offset 0 would have its frame slots, and
  // where an action at offset 0 would have its sequence slots.
  Bytes file = Header(2, {0, 1000});
  Put(file, 16, {777, 888});
  PutAction(file, 1000, {0, 2000, 0});
  PutSequence(file, 2000, {5000});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000, 0}));
}

TEST(BuildFrameTable, FilesWithoutStructureGiveNoFrames) {
  Bytes zeros(32000, 0);
  Bytes beyondImage = Header(5, {32000});  // an action past the loaded part reads as zeros
  Bytes sequenceBeyond = Header(5, {1000});
  PutAction(sequenceBeyond, 1000, {40000});
  for (const Bytes& file : {Bytes{}, zeros, beyondImage, sequenceBeyond}) {
    FrameTable table = Walk(file);
    EXPECT_EQ(table.offsets, Offsets(static_cast<size_t>(LoadWaxImage(file).frameCount), 0));
  }
}

TEST(BuildFrameTable, FrameCountSizesTheTable) {
  Bytes file = Header(5, {1000});
  PutAction(file, 1000, {2000});
  PutSequence(file, 2000, {5000, 5100});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000, 5100, 0, 0, 0}));

  // frameCount + 1 offsets fit; the last one has no frame number.
  Put(file, 8, {1});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000}));
}

TEST(BuildFrameTable, OddOffsetsRoundHalvesToEven) {
  // Action 1006: slot 1 is word round(1 + 251.5 + 7) = 260, byte 1036. Sequence 2002: slot 0 is
  // word round(500.5 + 5) = 506, byte 2020, slot 1 word 507.
  Bytes file = Header(2, {1006});
  Put(file, 1036, {2002});
  Put(file, 2020, {5000, 5100});
  EXPECT_EQ(Walk(file).offsets, (Offsets{5000, 5100}));
}

TEST(BuildFrameTable, FilesBreakingALimitAreUnusable) {
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  auto withAction = [](int32_t frameCount, const Offsets& sequences) {
    Bytes file = Header(frameCount, {1000});
    PutAction(file, 1000, sequences);
    return file;
  };
  Offsets twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(SequenceAt(i));
  Bytes thirteenFrames = withAction(11, {2000});
  PutSequence(thirteenFrames, 2000, Offsets(13, 5000));
  const std::string prefix = "SMALL.WAX cannot be used: ";
  const Case cases[] = {
      {"negative frame count", Header(-1, {}), prefix + "its frame count -1 is below 0"},
      {"huge frame count", Header(32768, {}),
       prefix + "its frame count 32768 is above the limit of 32767"},
      {"too many sequences", withAction(10, twelve),
       prefix + "it lists 12 distinct sequences, its frame count 10 allows at most 11"},
      {"too many frames", thirteenFrames,
       prefix + "it lists 13 frame offsets, its frame count 11 allows at most 12"},
      {"negative action", Header(1, {-40}),
       prefix + "an action offset (-40) points outside the first 64768 bytes"},
      {"huge action", Header(1, {2147483647}),
       prefix + "an action offset (2147483647) points outside the first 64768 bytes"},
      {"action running off the image", Header(1, {64700}),
       prefix + "an action offset (64700) points outside the first 64768 bytes"},
      {"negative sequence", withAction(1, {-100}),
       prefix + "a sequence offset (-100) points outside the first 64768 bytes"},
      {"sequence running off the image", withAction(1, {64748}),
       prefix + "a sequence offset (64748) points outside the first 64768 bytes"},
      {"lowest sequence", withAction(1, {-2147483647 - 1}),
       prefix + "a sequence offset (-2147483648) points outside the first 64768 bytes"},
  };
  for (const Case& c : cases) {
    try {
      Walk(c.file);
      ADD_FAILURE() << c.name << ": no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.kind, FaultKind::kUnusableWax) << c.name;
      EXPECT_EQ(fault.message, c.message) << c.name;
    }
  }
}

TEST(BuildFrameTable, LargestWalkFillsEveryFrame) {
  // 32 actions of 32 distinct, overlapping sequences each: 32768 frame slots, all positive.
  Bytes file = Header(kMaxFrameCount, {});
  for (int a = 0; a < 32; ++a) {
    int32_t action = 160 + 156 * a;
    Put(file, 32 + 4 * a, {action});
    Offsets sequences;
    for (int j = 0; j < 32; ++j) sequences.push_back(8000 + 4 * (32 * a + j));
    PutAction(file, action, sequences);
  }
  Offsets frames;
  for (int i = 0; i < 1024 + 32; ++i) frames.push_back(20000 + 16 * i);
  Put(file, 8016, frames);

  FrameTable table = Walk(file);
  ASSERT_EQ(table.offsets.size(), static_cast<size_t>(kMaxFrameCount));
  EXPECT_EQ(table.offsets[0], 20000);
  EXPECT_EQ(table.offsets[32], 20016);  // sequence 2 starts one word further on
  EXPECT_EQ(table.offsets.back(), 20000 + 16 * (1023 + 30));
}

}  // namespace
}  // namespace torven::wax
