/*
 * Splits a buffer of raw terminal bytes into keys, one per call of Next. Feed appends to held_,
 * and start_ marks how far Next has consumed it. While Undecided finds that the rest may still
 * grow into a known escape sequence, Next gives nothing until the caller says the input has
 * settled.
 */
#include "display/key_reader.h"

#include <array>

namespace torven::display {
namespace {

constexpr char kEsc = '\x1b';

struct Sequence {
  std::string_view bytes;  // after the ESC
  char scanCode;
};

// What xterm-like terminals, tmux/screen and the Linux console send for the extended keys, in
// both cursor modes.
constexpr std::array kSequences = {
    Sequence{"[A", 72},   Sequence{"[B", 80},   Sequence{"[C", 77},   Sequence{"[D", 75},
    Sequence{"OA", 72},   Sequence{"OB", 80},   Sequence{"OC", 77},   Sequence{"OD", 75},
    Sequence{"[H", 71},   Sequence{"[F", 79},   Sequence{"OH", 71},   Sequence{"OF", 79},
    Sequence{"[1~", 71},  Sequence{"[4~", 79},  Sequence{"[2~", 82},  Sequence{"[3~", 83},
    Sequence{"[5~", 73},  Sequence{"[6~", 81},  Sequence{"OP", 59},   Sequence{"OQ", 60},
    Sequence{"OR", 61},   Sequence{"OS", 62},   Sequence{"[11~", 59}, Sequence{"[12~", 60},
    Sequence{"[13~", 61}, Sequence{"[14~", 62}, Sequence{"[15~", 63}, Sequence{"[17~", 64},
    Sequence{"[18~", 65}, Sequence{"[19~", 66}, Sequence{"[20~", 67}, Sequence{"[21~", 68},
    Sequence{"[[A", 59},  Sequence{"[[B", 60},  Sequence{"[[C", 61},  Sequence{"[[D", 62},
    Sequence{"[[E", 63},
};

}  // namespace

void KeyReader::Feed(std::string_view bytes) {
  // Consumed bytes are dropped only here, once all held bytes have been taken; until then start_
  // steps over them.
  if (start_ == held_.size()) {
    held_.clear();
    start_ = 0;
  }
  held_.append(bytes);
}

bool KeyReader::Undecided() const {
  std::string_view rest = std::string_view(held_).substr(start_);
  if (rest.empty() || rest[0] != kEsc) return false;
  rest.remove_prefix(1);
  for (const Sequence& sequence : kSequences) {
    // Only a strictly shorter rest counts: after ESC, "[1" may become "[1~" or "[11~", and a lone
    // ESC may become any entry.
    if (rest.size() < sequence.bytes.size() && sequence.bytes.starts_with(rest)) return true;
  }
  return false;
}

std::string KeyReader::Next(bool settled) {
  std::string_view rest = std::string_view(held_).substr(start_);
  if (rest.empty()) return {};
  if (rest[0] != kEsc) {
    ++start_;
    return std::string(1, rest[0]);
  }
  std::string_view after = rest.substr(1);
  for (const Sequence& sequence : kSequences) {
    // No table entry begins another, so the first match is the only one and the table's order does
    // not matter.
    if (after.starts_with(sequence.bytes)) {
      start_ += 1 + sequence.bytes.size();
      return std::string{'\0', sequence.scanCode};
    }
  }
  if (!settled && Undecided()) return {};
  // No known sequence: ESC alone, and what followed it are keys of their own.
  ++start_;
  // Later calls give the rest: a settled ESC [ 1 comes out as ESC, then "[", then "1".
  return std::string(1, kEsc);
}

}  // namespace torven::display
