// The far end of a test's relay, run inside a terminal emulator: hands what comes on one FIFO to
// the emulator and what the emulator answers to another, and first tells the emulator's size.
// Usage: relay_end TO_TERMINAL FROM_TERMINAL SIZE_FILE
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool Copy(int from, int to) {
  char buffer[65536];
  ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  for (ssize_t done = 0; done < n;) {
    ssize_t written = write(to, buffer + done, static_cast<size_t>(n - done));
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  const int toTerminal = open(argv[1], O_RDONLY);
  const int fromTerminal = open(argv[2], O_WRONLY);
  if (toTerminal < 0 || fromTerminal < 0) return 1;
  // Columns, rows and their pixels; published whole by the rename.
  winsize size{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  const std::string partial = std::string(argv[3]) + ".part";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fprintf(file, "%d %d %d %d\n", size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
    std::fclose(file);
    std::rename(partial.c_str(), argv[3]);
  }
  pollfd ready[2] = {{toTerminal, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (poll(ready, 2, -1) < 0) continue;
    if ((ready[0].revents & (POLLIN | POLLHUP)) && !Copy(toTerminal, STDOUT_FILENO)) return 0;
    if ((ready[1].revents & (POLLIN | POLLHUP)) && !Copy(STDIN_FILENO, fromTerminal)) return 0;
  }
}
