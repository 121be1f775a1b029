#include "terminal/detail/key_reader.h"

#include "display/keys.h"

namespace torven::terminal {
namespace {

using namespace display::scan;

struct BuiltIn {
  const char* bytes;  // after the ESC
  char scanCode;
};

// The cursor and editing keys and F1 to F12 in normal and application cursor form, the VT220 forms,
// and the Linux console's F1 to F5.
constexpr BuiltIn kBuiltIn[] = {
    {"[A", kUp},    {"[B", kDown},    {"[C", kRight},   {"[D", kLeft},    {"OA", kUp},
    {"OB", kDown},  {"OC", kRight},   {"OD", kLeft},    {"[H", kHome},    {"[F", kEnd},
    {"OH", kHome},  {"OF", kEnd},     {"[1~", kHome},   {"[4~", kEnd},    {"[7~", kHome},
    {"[8~", kEnd},  {"[2~", kInsert}, {"[3~", kDelete}, {"[5~", kPageUp}, {"[6~", kPageDown},
    {"OP", kF1},    {"OQ", kF2},      {"OR", kF3},      {"OS", kF4},      {"[11~", kF1},
    {"[12~", kF2},  {"[13~", kF3},    {"[14~", kF4},    {"[15~", kF5},    {"[17~", kF6},
    {"[18~", kF7},  {"[19~", kF8},    {"[20~", kF9},    {"[21~", kF10},   {"[[A", kF1},
    {"[[B", kF2},   {"[[C", kF3},     {"[[D", kF4},     {"[[E", kF5},     {"[23~", kF11},
    {"[24~", kF12},
};

// What may follow ESC to open a sequence: CSI, SS3, and the strings DCS, APC, OSC, SOS and PM.
bool Introduces(char c) {
  return c == '[' || c == 'O' || c == 'P' || c == '_' || c == ']' || c == 'X' || c == '^';
}

// The length of the sequence at the start of `afterEsc` (which starts with an introducer), or 0
// while it is incomplete.
size_t SequenceLength(std::string_view afterEsc) {
  char kind = afterEsc[0];
  if (kind == '[' || kind == 'O') {
    if (kind == '[' && afterEsc.size() >= 2 && afterEsc[1] == '[')
      return afterEsc.size() >= 3 ? 3 : 0;  // the Linux console's function keys
    size_t i = 1;
    while (i < afterEsc.size() && afterEsc[i] >= 0x20 && afterEsc[i] <= 0x3f) ++i;
    if (i == afterEsc.size()) return 0;
    // A final byte ends it; anything else ends a broken sequence just before it.
    return afterEsc[i] >= 0x40 && afterEsc[i] <= 0x7e ? i + 1 : i;
  }
  // A string: up to ST (ESC \), or BEL after an OSC.
  for (size_t i = 1; i < afterEsc.size(); ++i) {
    if (afterEsc[i] == '\a' && kind == ']') return i + 1;
    if (afterEsc[i] == display::kEscCode && i + 1 < afterEsc.size())
      return afterEsc[i + 1] == '\\' ? i + 2 : i;
  }
  return 0;
}

}  // namespace

KeyReader::KeyReader() {
  for (const BuiltIn& key : kBuiltIn) sequences_.push_back({key.bytes, key.scanCode});
}

void KeyReader::Add(const KeySequence& sequence) {
  if (sequence.bytes.size() < 2 || sequence.bytes[0] != display::kEscCode) return;
  // First, so that the terminal description wins over a built-in form of the same length.
  sequences_.insert(sequences_.begin(), {sequence.bytes.substr(1), sequence.scanCode});
}

void KeyReader::Feed(std::string_view bytes) {
  if (start_ == held_.size()) {
    held_.clear();
    start_ = 0;
  }
  held_.append(bytes);
}

const KeySequence* KeyReader::Known(std::string_view afterEsc) const {
  const KeySequence* best = nullptr;
  for (const KeySequence& sequence : sequences_) {
    if (afterEsc.starts_with(sequence.bytes) &&
        (best == nullptr || sequence.bytes.size() > best->bytes.size()))
      best = &sequence;
  }
  return best;
}

bool KeyReader::Undecided() const {
  std::string_view rest = std::string_view(held_).substr(start_);
  if (rest.empty() || rest[0] != display::kEscCode) return false;
  std::string_view after = rest.substr(1);
  if (after.empty()) return true;
  for (const KeySequence& sequence : sequences_) {
    if (after.size() < sequence.bytes.size() && sequence.bytes.starts_with(after)) return true;
  }
  return Known(after) == nullptr && Introduces(after[0]) && SequenceLength(after) == 0;
}

std::string KeyReader::Next(bool settled) {
  for (;;) {
    std::string_view rest = std::string_view(held_).substr(start_);
    if (rest.empty()) return {};
    if (rest[0] != display::kEscCode) {
      ++start_;
      return std::string(1, rest[0]);
    }
    if (!settled && Undecided()) return {};
    std::string_view after = rest.substr(1);
    if (const KeySequence* key = Known(after)) {
      start_ += 1 + key->bytes.size();
      return display::ExtendedKey(key->scanCode);
    }
    if (after.empty() || !Introduces(after[0])) {
      // ESC alone; what follows it is a key of its own.
      ++start_;
      return std::string(1, display::kEscCode);
    }
    // A sequence no key of ours sends (another key, a terminal's answer): dropped whole, or all
    // that arrived of it when it was cut short.
    size_t length = SequenceLength(after);
    start_ += length == 0 ? rest.size() : 1 + length;
  }
}

}  // namespace torven::terminal
