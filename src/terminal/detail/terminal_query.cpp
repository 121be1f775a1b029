/*
 * Finds out what a terminal can show by writing it queries and picking the replies out of its
 * input. AskTerminal sends the string from TerminalQuestions, then gathers bytes until
 * ParseAnswers finds the device attributes, the deadline passes or reading fails. The parser keeps
 * no state between calls, and it hands back bytes it does not take as answers, so typed keys
 * survive the exchange.
 */
#include "terminal/detail/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "terminal/detail/terminal_parts.h"

namespace torven::terminal {
namespace {

// The numbers of a CSI sequence's parameters ("?62;4;22" gives 62, 4, 22).
bool HasParameter(std::string_view parameters, std::string_view wanted) {
  // Whole parameters are compared, so "4" is found in "?62;4;22" but not in "?64;22".
  if (!parameters.empty() && parameters[0] == '?') parameters.remove_prefix(1);
  while (!parameters.empty()) {
    size_t end = parameters.find(';');
    if (parameters.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string TerminalQuestions(bool askKitty) {
  // The id 31 has to match the "Gi=31" that ParseAnswers looks for in the reply.
  std::string questions = askKitty ? "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\" : "";
  return questions + "\x1b[14t\x1b[16t\x1b[c";
}

TerminalAnswers ParseAnswers(std::string_view bytes) {
  TerminalAnswers answers;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) {
      answers.keys += bytes[i++];
      continue;
    }
    if (bytes[i + 1] == '_') {  // APC ... ST: the graphics answer
      size_t end = bytes.find("\x1b\\", i + 2);
      // The end has not arrived yet: stop here, and the next call sees the sequence whole in the
      // longer buffer.
      if (end == std::string_view::npos) break;
      std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (body.starts_with("Gi=31") && body.find(";OK") != std::string_view::npos)
        answers.kitty = true;
      i = end + 2;
      continue;
    }
    if (bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
      if (end >= bytes.size()) break;
      std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      char final = bytes[end];
      if (final == 'c' && parameters.starts_with("?")) {
        answers.complete = true;
        answers.sixel = HasParameter(parameters, "4");
      } else if (final == 't' && (parameters.starts_with("4;") || parameters.starts_with("6;"))) {
        // CSI 4 ; height ; width t for the text area, CSI 6 ; height ; width t for a cell
        std::string text(parameters.substr(2));
        // For "6;16;8" the text is "16;8": atoi stops at the semicolon and gives height 16, then
        // width 8.
        int height = std::atoi(text.c_str()), width = 0;
        size_t semicolon = text.find(';');
        if (semicolon != std::string::npos) width = std::atoi(text.c_str() + semicolon + 1);
        (parameters[0] == '4' ? answers.pixelHeight : answers.cellHeight) = height;
        (parameters[0] == '4' ? answers.pixelWidth : answers.cellWidth) = width;
      } else {
        // Other sequences, such as an arrow key's ESC [ A, are kept whole and in order.
        answers.keys.append(bytes.substr(i, end + 1 - i));
      }
      i = end + 1;
      continue;
    }
    answers.keys += bytes[i++];
  }
  return answers;
}

TerminalAnswers AskTerminal(int outputFd, int inputFd, int timeoutMs, bool askKitty) {
  WriteAll(outputFd, TerminalQuestions(askKitty));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string bytes;
  for (;;) {
    // All bytes are parsed afresh each round, since a read may end in the middle of an answer.
    TerminalAnswers answers = ParseAnswers(bytes);
    if (answers.complete) return answers;
    // Rounded up, so that a last fraction of a millisecond still counts as time left.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return answers;
    pollfd ready{inputFd, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left));
    // A signal does not lengthen the wait, as the time left is worked out again from the fixed
    // deadline.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || !(ready.revents & POLLIN)) return answers;
    char buffer[256];
    ssize_t count = read(inputFd, buffer, sizeof buffer);
    if (count <= 0) return answers;
    bytes.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace torven::terminal
