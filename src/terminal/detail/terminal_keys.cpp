#include "terminal/detail/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "terminal/detail/key_reader.h"

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ESC waits for the rest of a sequence; a terminal sends a sequence in one go.
constexpr auto kSequenceWait = std::chrono::milliseconds(50);

class ByteKeys final : public KeySource {
 public:
  ByteKeys(int fd, bool rawTerminal, const std::vector<KeySequence>& sequences,
           std::string_view early)
      : fd_(fd) {
    for (const KeySequence& sequence : sequences) reader_.Add(sequence);
    if (!early.empty()) {
      reader_.Feed(early);
      lastBytes_ = Clock::now();
    }
    if (rawTerminal && tcgetattr(fd_, &saved_) == 0) {
      termios raw = saved_;
      raw.c_lflag &= ~(ICANON | ECHO);
      // Enter arrives as CR, as ReadKey gives it; Ctrl-S is a key, and never stops the output.
      raw.c_iflag &= ~tcflag_t{ICRNL | IXON};
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      restore_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
  }
  ~ByteKeys() override { Close(); }

  std::string ReadKey() override {
    Pull();
    return reader_.Next(Settled());
  }
  int Fd() const override { return fd_; }
  int PollTimeoutMs() const override {
    if (reader_.Empty()) return -1;
    if (!reader_.Undecided()) return 0;
    auto left = kSequenceWait - (Clock::now() - lastBytes_);
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
  void Polled(short) override {}
  bool Ended() const override { return ended_ && reader_.Empty(); }
  void Close() override {
    if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
    restore_ = false;
  }

 private:
  bool Settled() const { return ended_ || Clock::now() - lastBytes_ >= kSequenceWait; }

  // Takes in what has arrived, one read at most, and only when no whole key is held.
  void Pull() {
    if (ended_ || (!reader_.Empty() && !reader_.Undecided())) return;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    char bytes[256];
    ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count > 0) {
      reader_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
      lastBytes_ = Clock::now();
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }

  int fd_;
  KeyReader reader_;
  Clock::time_point lastBytes_{};
  bool ended_ = false;
  termios saved_{};
  bool restore_ = false;
};

}  // namespace

std::unique_ptr<KeySource> OpenByteKeys(int fd, bool rawTerminal,
                                        const std::vector<KeySequence>& sequences,
                                        std::string_view early) {
  return std::make_unique<ByteKeys>(fd, rawTerminal, sequences, early);
}

}  // namespace torven::terminal
