#include "display/terminal_curses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/cp437.h"
#include "display/terminal_picture.h"
#include "display/terminal_sgr.h"

// Curses last: its macros would otherwise reach into the headers above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace torven::display {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFramePeriod = std::chrono::milliseconds(33);
// While the terminal is still taking the last picture, how often to offer it more.
constexpr auto kDrainPeriod = std::chrono::milliseconds(4);

ColourDepth DepthOf(int colours) {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    return ColourDepth::kTrueColour;
  if (colours >= 256) return ColourDepth::k256;
  if (colours >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

bool HasCapability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

class CursesScreen final : public Presenter {
 public:
  CursesScreen(const Console& console, const Graphics& graphics, SCREEN* screen, FILE* ownInput,
               bool utf8)
      : console_(console), graphics_(graphics), screen_(screen), ownInput_(ownInput), utf8_(utf8) {
    cbreak();  // single keys, but Ctrl-C still raises SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    if (has_colors()) {
      start_color();
      colours_ = COLORS;
    }
    depth_ = DepthOf(colours_);
    alternateScreen_ = HasCapability("rmcup");
    // The pictures go out on a descriptor of their own that never blocks, so that drawing never
    // waits for the terminal; its flag is not shared with the shell's descriptor.
    const char* tty = ttyname(STDOUT_FILENO);
    if (tty != nullptr) pictureFd_ = open(tty, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pictureFd_ < 0) pictureFd_ = STDOUT_FILENO;
    picture_.Fit(COLS, LINES);
  }
  ~CursesScreen() override { Close(); }

  void Show() override {
    if (closed_) return;
    FollowSize();
    if (graphics_.InGraphicsMode()) {
      ShowGraphics(true);
    } else {
      ShowText();
    }
    lastShow_ = Clock::now();
  }

  bool PictureDue() override {
    if (closed_ || !graphics_.InGraphicsMode()) return false;
    if (!shownGraphics_) return true;
    Clock::time_point now = Clock::now();
    if (PendingBytes() > 0) {
      // The terminal is still taking the last picture: offer it more now and then, never wait.
      if (now - lastDrain_ < kDrainPeriod) return false;
      lastDrain_ = now;
      Drain(false);
      if (PendingBytes() > 0) return false;
    }
    return now - lastShow_ >= kFramePeriod;
  }

  void ShowSometimes() override {
    if (closed_) return;
    bool graphicsMode = graphics_.InGraphicsMode();
    if (graphicsMode == shownGraphics_) {
      if (graphicsMode) {
        if (graphics_.Version() == shownPictureVersion_ || !PictureDue()) return;
      } else if (console_.Version() == shownTextVersion_ || Clock::now() - lastShow_ < kFramePeriod) {
        return;
      }
    }
    FollowSize();
    if (graphicsMode) {
      ShowGraphics(false);
    } else {
      ShowText();
    }
    lastShow_ = Clock::now();
  }

  void Close() override {
    if (closed_) return;
    if (shownGraphics_) {
      Drain(true);
      WriteAll(pictureFd_, "\x1b[0m");
    }
    // Without an alternate screen what curses shows stays: let that be the last text screen.
    if (!alternateScreen_) ShowText();
    closed_ = true;
    endwin();
    if (alternateScreen_) {
      WriteAll(STDOUT_FILENO, ConsoleSgrText(console_, utf8_, colours_ >= 16));
    } else {
      // endwin leaves the cursor at the bottom; what comes next belongs under the last text.
      int row = std::min(LastShownRow(console_), LINES - 1);
      if (const char* move = tiparm(tigetstr("cup"), row, 0)) WriteAll(STDOUT_FILENO, move);
    }
    delscreen(screen_);
    if (ownInput_ != nullptr) std::fclose(ownInput_);
    if (pictureFd_ != STDOUT_FILENO) ::close(pictureFd_);
  }

  /// The terminal changed its size (curses has followed it).
  void Resized() {
    textValid_ = false;
    picture_.Fit(COLS, LINES);
    if (shownGraphics_) pending_ += "\x1b[0m\x1b[2J";
  }

 private:
  // Follows a size change that curses has not been told of (it hears of it only in getch).
  void FollowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
      return;
    if (size.ws_row != LINES || size.ws_col != COLS) {
      resizeterm(size.ws_row, size.ws_col);
      Resized();
    }
  }

  void ShowText() {
    if (shownGraphics_) {
      Drain(true);
      WriteAll(pictureFd_, "\x1b[0m");
      shownGraphics_ = false;
      textValid_ = false;
    }
    if (textValid_ && console_.Version() == shownTextVersion_) return;
    if (!textValid_) {
      // Curses' idea of the terminal is stale (a picture or a resize came between): repaint all.
      clearok(curscr, TRUE);
      werase(stdscr);
    }
    int rows = std::min(Console::kRows, LINES);
    int columns = std::min(Console::kColumns, COLS);
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const Cell& cell = console_.At(row, column);
        Cell& shown = shown_[(row - 1) * Console::kColumns + (column - 1)];
        if (textValid_ && shown == cell) continue;
        shown = cell;
        DrawCell(row - 1, column - 1, cell);
      }
    }
    textValid_ = true;
    shownTextVersion_ = console_.Version();
    wnoutrefresh(stdscr);
    doupdate();
  }

  void DrawCell(int y, int x, const Cell& cell) {
    wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.code))
                              : static_cast<wchar_t>(Cp437ToAscii(cell.code)),
                        L'\0'};
    if (glyph[0] == L'\0') glyph[0] = L' ';
    attr_t attributes = A_NORMAL;
    if (colours_ < 16 && cell.foreground >= 8) attributes = A_BOLD;
    cchar_t shown;
    setcchar(&shown, glyph, attributes, PairOf(cell.foreground, cell.background), nullptr);
    mvwadd_wch(stdscr, y, x, &shown);
  }

  // Colour pairs are made as the screen needs them: the program uses a handful of the 128.
  short PairOf(int foreground, int background) {
    if (colours_ < 8) return 0;
    short& pair = pairs_[(foreground & 15) * 8 + (background & 7)];
    if (pair == 0 && nextPair_ < COLOR_PAIRS) {
      int fg = TerminalColour(foreground & 15);
      if (colours_ < 16) fg &= 7;
      init_pair(nextPair_, static_cast<short>(fg),
                static_cast<short>(TerminalColour(background & 7)));
      pair = nextPair_++;
    }
    return pair;
  }

  void ShowGraphics(bool wait) {
    if (!shownGraphics_) {
      // Curses flushed its output at its last update; from here on the pictures own the screen.
      shownGraphics_ = true;
      picture_.Invalidate();
      shownPictureVersion_ = graphics_.Version() - 1;
      pending_ += "\x1b[0m\x1b[H\x1b[2J";
    }
    if (!wait && PendingBytes() > 0) {
      Drain(false);
      if (PendingBytes() > 0) return;  // the terminal is behind: skip this picture
    }
    picture_.Encode(graphics_, depth_, utf8_, pending_);
    shownPictureVersion_ = graphics_.Version();
    Drain(wait);
  }

  size_t PendingBytes() const { return pending_.size() - pendingStart_; }

  // Hands the terminal what it takes without blocking, or all of it when `wait`.
  void Drain(bool wait) {
    while (PendingBytes() > 0) {
      ssize_t written = write(pictureFd_, pending_.data() + pendingStart_, PendingBytes());
      if (written > 0) {
        pendingStart_ += static_cast<size_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait) break;
        pollfd ready{pictureFd_, POLLOUT, 0};
        poll(&ready, 1, 100);
      } else {
        pendingStart_ = pending_.size();  // the terminal is gone
      }
    }
    if (PendingBytes() == 0) {
      pending_.clear();
      pendingStart_ = 0;
    }
  }

  const Console& console_;
  const Graphics& graphics_;
  SCREEN* screen_;
  FILE* ownInput_;
  bool utf8_;
  int colours_ = 0;
  ColourDepth depth_ = ColourDepth::k8;
  bool alternateScreen_ = false;
  int pictureFd_ = -1;
  bool closed_ = false;

  std::array<Cell, Console::kRows * Console::kColumns> shown_{};
  bool textValid_ = false;
  uint64_t shownTextVersion_ = 0;
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;

  bool shownGraphics_ = false;
  uint64_t shownPictureVersion_ = 0;
  PictureEncoder picture_;
  std::string pending_;
  size_t pendingStart_ = 0;

  Clock::time_point lastShow_{};
  Clock::time_point lastDrain_{};
};

std::string CursesKey(int key) {
  auto extended = [](int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; };
  switch (key) {
    case KEY_UP:
      return extended(72);
    case KEY_DOWN:
      return extended(80);
    case KEY_LEFT:
      return extended(75);
    case KEY_RIGHT:
      return extended(77);
    case KEY_HOME:
      return extended(71);
    case KEY_END:
      return extended(79);
    case KEY_PPAGE:
      return extended(73);
    case KEY_NPAGE:
      return extended(81);
    case KEY_IC:
      return extended(82);
    case KEY_DC:
      return extended(83);
    case KEY_F(11):
      return extended(133);
    case KEY_F(12):
      return extended(134);
    case KEY_ENTER:
    case '\n':
    case '\r':
      return "\r";
    case KEY_BACKSPACE:
      return "\b";
    default:
      break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) return extended(59 + key - KEY_F(1));
  if (key >= 0 && key < 256) return std::string(1, static_cast<char>(key));
  return {};
}

class CursesKeys final : public KeySource {
 public:
  explicit CursesKeys(CursesScreen& screen) : screen_(screen) {
    // getch on a pad never refreshes it, so reading keys cannot paint over a picture.
    pad_ = newpad(1, 1);
    keypad(pad_, TRUE);
    nodelay(pad_, TRUE);
  }
  ~CursesKeys() override { Close(); }

  std::string ReadKey() override {
    if (pad_ == nullptr) return {};
    for (;;) {
      int key = wgetch(pad_);
      if (key == ERR) {
        if (polledInput_ && ++emptyReads_ >= 3) ended_ = true;  // readable, yet nothing comes
        polledInput_ = false;
        return {};
      }
      polledInput_ = false;
      emptyReads_ = 0;
      if (key == KEY_RESIZE) {
        screen_.Resized();
        screen_.Show();
        continue;
      }
      std::string text = CursesKey(key);
      if (!text.empty()) return text;
    }
  }
  int Fd() const override { return STDIN_FILENO; }
  int PollTimeoutMs() const override { return -1; }
  void Polled(short events) override {
    if (events & (POLLHUP | POLLERR | POLLNVAL)) ended_ = true;
    if (events & POLLIN) polledInput_ = true;
  }
  bool Ended() const override { return ended_; }
  void Close() override {
    if (pad_ != nullptr) delwin(pad_);
    pad_ = nullptr;
  }

 private:
  CursesScreen& screen_;
  WINDOW* pad_ = nullptr;
  bool ended_ = false;
  bool polledInput_ = false;
  int emptyReads_ = 0;
};

}  // namespace

std::optional<CursesParts> OpenCurses(const Console& console, const Graphics& graphics,
                                      bool readKeys) {
  // Only the character type: numbers and messages elsewhere keep the C locale.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  FILE* ownInput = readKeys ? nullptr : std::fopen("/dev/tty", "r");
  SCREEN* screen = newterm(nullptr, stdout, ownInput != nullptr ? ownInput : stdin);
  if (screen == nullptr) {
    if (ownInput != nullptr) std::fclose(ownInput);
    return std::nullopt;
  }
  set_term(screen);
  if (!HasCapability("cup")) {
    // A terminal that cannot place the cursor gets the plain output.
    endwin();
    delscreen(screen);
    if (ownInput != nullptr) std::fclose(ownInput);
    return std::nullopt;
  }
  auto presenter = std::make_unique<CursesScreen>(console, graphics, screen, ownInput, utf8);
  CursesParts parts;
  if (readKeys) parts.keys = std::make_unique<CursesKeys>(*presenter);
  parts.presenter = std::move(presenter);
  return parts;
}

}  // namespace torven::display
