#include "terminal/key_reader.h"

namespace torven::display {
namespace {

constexpr char kEsc = '\x1b';

struct BuiltIn {
  const char* bytes;  // after the ESC
  char scanCode;
};

// Up 72, Down 80, Right 77, Left 75, Home 71, End 79, Insert 82, Delete 83, Page Up 73, Page Down
// 81, F1 to F10 59 to 68, F11 133, F12 134: in normal and application cursor form, the VT220 forms,
// and the Linux console's F1 to F5.
constexpr BuiltIn kBuiltIn[] = {
    {"[A", 72},          {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OA", 72},
    {"OB", 80},          {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},
    {"OH", 71},          {"OF", 79},   {"[1~", 71},  {"[4~", 79},  {"[7~", 71},
    {"[8~", 79},         {"[2~", 82},  {"[3~", 83},  {"[5~", 73},  {"[6~", 81},
    {"OP", 59},          {"OQ", 60},   {"OR", 61},   {"OS", 62},   {"[11~", 59},
    {"[12~", 60},        {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},
    {"[18~", 65},        {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[[A", 59},
    {"[[B", 60},         {"[[C", 61},  {"[[D", 62},  {"[[E", 63},  {"[23~", char(133)},
    {"[24~", char(134)},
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
    if (afterEsc[i] == kEsc && i + 1 < afterEsc.size()) return afterEsc[i + 1] == '\\' ? i + 2 : i;
  }
  return 0;
}

}  // namespace

KeyReader::KeyReader() {
  for (const BuiltIn& key : kBuiltIn) sequences_.push_back({key.bytes, key.scanCode});
}

void KeyReader::Add(const KeySequence& sequence) {
  if (sequence.bytes.size() < 2 || sequence.bytes[0] != kEsc) return;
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
  if (rest.empty() || rest[0] != kEsc) return false;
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
    if (rest[0] != kEsc) {
      ++start_;
      return std::string(1, rest[0]);
    }
    if (!settled && Undecided()) return {};
    std::string_view after = rest.substr(1);
    if (const KeySequence* key = Known(after)) {
      start_ += 1 + key->bytes.size();
      return std::string{'\0', key->scanCode};
    }
    if (after.empty() || !Introduces(after[0])) {
      // ESC alone; what follows it is a key of its own.
      ++start_;
      return std::string(1, kEsc);
    }
    // A sequence no key of ours sends (another key, a terminal's answer): dropped whole, or all
    // that arrived of it when it was cut short.
    size_t length = SequenceLength(after);
    start_ += length == 0 ? rest.size() : 1 + length;
  }
}

}  // namespace torven::display
