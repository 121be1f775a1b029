#include "wax/frame_table.h"

#include <algorithm>
#include <string>

#include "base/fault.h"
#include "base/numbers.h"
#include "wax/wax_layout.h"

namespace torven::wax {
namespace {

constexpr int kActionSlots = layout::kSlots;
constexpr int kSequenceSlots = layout::kSlots;
constexpr int kFrameSlots = layout::kSlots;
constexpr int kWordBytes = 4;
constexpr int64_t kImageBytes = int64_t{kImageWords} * kWordBytes;
// Words count from 1: the word at byte offset b is word b / 4 + 1, so slot s (from 1) of a table
// at byte `at` of a record at `offset` is word offset / 4 + at / 4 + s.
constexpr int kActionSlotBase = layout::kActionTableAt / kWordBytes;
constexpr int kSequenceSlotBase = layout::kSequenceSlotsAt / kWordBytes;
constexpr int kFrameSlotBase = layout::kFrameSlotsAt / kWordBytes;

[[noreturn]] void Unusable(std::string_view waxFileName, const std::string& what) {
  throw Fault(FaultKind::kUnusableWax, std::string(waxFileName) + " cannot be used: " + what);
}

// A frame count out of range is most often a file that is no WAX file at all.
[[noreturn]] void FrameCountUnusable(std::string_view waxFileName, const std::string& what) {
  const std::string name(waxFileName);
  throw Fault::WithHint(FaultKind::kUnusableWax, name + " cannot be used: " + what,
                        "is " + name + " a WAX file?");
}

// Reads the image by 1-based word index; an index outside the image is a property of the file,
// reported with the offset that led there.
class WordReader {
 public:
  WordReader(const WaxImage& image, std::string_view waxFileName)
      : image_(image), waxFileName_(waxFileName) {}

  // Word `index` of the image, reached through `offset`; `offsetKind` names it ("an action").
  int32_t Word(int64_t index, const char* offsetKind, int32_t offset) const {
    if (index < 1 || index > kImageWords) {
      Unusable(waxFileName_, std::string(offsetKind) + " offset (" + std::to_string(offset) +
                                 ") points outside the first " + std::to_string(kImageBytes) +
                                 " bytes");
    }
    return At(index);
  }

  // Word `index`, 1 to 16192; words the image does not hold read as 0.
  int32_t At(int64_t index) const {
    auto at = static_cast<size_t>(index - 1);
    return at < image_.words.size() ? image_.words[at] : 0;
  }

 private:
  const WaxImage& image_;
  std::string_view waxFileName_;
};

int ActionCount(const WordReader& reader) {
  int n = 1;
  while (n < kActionSlots && reader.At(kActionSlotBase + n + 1) != 0) ++n;
  return n;
}

// The distinct non-zero sequence offsets of the walked actions, in first-seen order.
std::vector<int32_t> DistinctSequences(const WordReader& reader, int actionCount) {
  std::vector<int32_t> sequenceList;
  for (int p = 1; p <= actionCount; ++p) {
    int32_t action = reader.At(kActionSlotBase + p);
    // Offset 0 means "no action"; the header is not read as an action record.
    if (action == 0) continue;
    for (int j = 1; j <= kSequenceSlots; ++j) {
      int64_t index = RoundHalfEven(j + action / 4.0 + kSequenceSlotBase);
      int32_t sequence = reader.Word(index, "an action", action);
      if (sequence == 0) continue;
      if (std::find(sequenceList.begin(), sequenceList.end(), sequence) == sequenceList.end()) {
        sequenceList.push_back(sequence);
      }
    }
  }
  return sequenceList;
}

}  // namespace

FrameTable BuildFrameTable(const WaxImage& image, std::string_view waxFileName) {
  const int32_t frameCount = image.frameCount;
  if (frameCount < 0) {
    FrameCountUnusable(waxFileName,
                       "its frame count " + std::to_string(frameCount) + " is below 0");
  }
  if (frameCount > kMaxFrameCount) {
    FrameCountUnusable(waxFileName, "its frame count " + std::to_string(frameCount) +
                                        " is above the limit of " + std::to_string(kMaxFrameCount));
  }
  const int64_t room = int64_t{frameCount} + 1;
  const WordReader reader(image, waxFileName);

  std::vector<int32_t> sequenceList = DistinctSequences(reader, ActionCount(reader));
  if (static_cast<int64_t>(sequenceList.size()) > room) {
    Unusable(waxFileName, "it lists " + std::to_string(sequenceList.size()) +
                              " distinct sequences, its frame count " + std::to_string(frameCount) +
                              " allows at most " + std::to_string(room));
  }

  // Collect every frame first so the message can tell how many the file lists.
  std::vector<int32_t> found;
  for (int32_t sequence : sequenceList) {
    // The rounding takes in slot 1: a half rounds to the even neighbour, so it cannot come after.
    int64_t w = RoundHalfEven(sequence / 4.0 + kFrameSlotBase + 1);
    for (int k = 0; k < kFrameSlots; ++k) {
      int32_t frame = reader.Word(w + k, "a sequence", sequence);
      if (frame > 0) found.push_back(frame);
    }
  }
  if (static_cast<int64_t>(found.size()) > room) {
    Unusable(waxFileName, "it lists " + std::to_string(found.size()) +
                              " frame offsets, its frame count " + std::to_string(frameCount) +
                              " allows at most " + std::to_string(room));
  }

  // Entry frameCount + 1 may be filled but no later stage uses it.
  FrameTable table;
  table.offsets.assign(static_cast<size_t>(frameCount), 0);
  std::copy_n(found.begin(), std::min(found.size(), table.offsets.size()), table.offsets.begin());
  return table;
}

}  // namespace torven::wax
