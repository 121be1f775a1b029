#include "terminal/terminal_curses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display/cp437.h"
#include "display/keys.h"
#include "terminal/terminal_padding.h"
#include "terminal/terminal_picture.h"
#include "terminal/terminal_picture_thread.h"
#include "terminal/terminal_pixels.h"
#include "terminal/terminal_query.h"
#include "terminal/terminal_sgr.h"

// Curses last: its macros would otherwise reach into the headers above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFramePeriod = std::chrono::milliseconds(33);
// While the terminal is still taking the last picture, how often to offer it more.
constexpr auto kDrainPeriod = std::chrono::milliseconds(4);
// Making a picture takes at most about this share of the time: costly pictures come less often.
constexpr int kPictureShare = 20;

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

enum class PictureKind { kCells, kSixel, kKitty };

struct PictureSetup {
  PictureKind kind = PictureKind::kCells;
  double cellWidth = 0;  // pixels of a text cell, when known
  double cellHeight = 0;
};

class CursesScreen final : public Presenter {
 public:
  CursesScreen(const display::Console& console, const display::Graphics& graphics, SCREEN* screen,
               FILE* ownInput, bool utf8, std::string fallbackNote)
      : console_(console),
        graphics_(graphics),
        screen_(screen),
        ownInput_(ownInput),
        utf8_(utf8),
        fallbackNote_(std::move(fallbackNote)) {
    cbreak();  // single keys, but Ctrl-C still raises SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    typeahead(-1);  // keys are read by us; curses must not hold back its output for them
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
    pictures_.Fit(COLS, LINES);
  }
  ~CursesScreen() override { Close(); }

  /// Shows the graphics screen as `setup` says (cells until told otherwise).
  void UsePictures(const PictureSetup& setup) {
    setup_ = setup;
    FitPixels();
  }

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
    if (pictures_.Busy()) return false;
    Clock::time_point now = Clock::now();
    if (pictures_.Take(pending_, pictureCost_)) {
      lastDrain_ = now;
      Drain(false);
      if (PendingBytes() > 0) return false;
    }
    if (PendingBytes() > 0) {
      // The terminal is still taking the last picture: offer it more now and then, never wait.
      if (now - lastDrain_ < kDrainPeriod) return false;
      lastDrain_ = now;
      Drain(false);
      if (PendingBytes() > 0) return false;
    }
    // The first frame drawn after the screen came up is shown at once.
    if (picturesShown_ == 1) return true;
    return now - lastShow_ >= std::max<Clock::duration>(kFramePeriod, pictureCost_ * kPictureShare);
  }

  void ShowSometimes() override {
    if (closed_) return;
    bool graphicsMode = graphics_.InGraphicsMode();
    if (graphicsMode == shownGraphics_) {
      if (graphicsMode) {
        if (graphics_.Version() == shownPictureVersion_ || !PictureDue()) return;
      } else if (console_.Version() == shownTextVersion_ ||
                 Clock::now() - lastShow_ < kFramePeriod) {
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
    if (shownGraphics_) LeaveGraphics();
    pictures_.Stop();
    closed_ = true;
    endwin();
    // Without an alternate screen the pictures and curses' last screen are still there.
    if (!alternateScreen_) PutCapability("clear");
    WriteAll(STDOUT_FILENO, ConsoleSgrText(console_, utf8_, TextColours()));
    delscreen(screen_);
    if (ownInput_ != nullptr) std::fclose(ownInput_);
    if (pictureFd_ != STDOUT_FILENO) ::close(pictureFd_);
    if (!fallbackNote_.empty()) WriteAll(STDERR_FILENO, fallbackNote_);
  }

 private:
  // 16, 8 or 0 (no colours) for the final text screen.
  int TextColours() const { return colours_ >= 16 ? 16 : colours_ >= 8 ? 8 : 0; }

  // The terminal changed its size (curses has followed it).
  void Resized() {
    textValid_ = false;
    pictures_.Fit(COLS, LINES);  // a picture made for the old size is dropped
    FitPixels();
    if (shownGraphics_) {
      pending_ += "\x1b[0m\x1b[2J";
      shownPictureVersion_ = graphics_.Version() - 1;
    }
  }

  // The whole scale of the pixel pictures that fits above the last row (a picture that reaches
  // it would scroll the screen); 0 for cells.
  void FitPixels() {
    scale_ = 0;
    if (setup_.kind == PictureKind::kCells) return;
    double cellWidth = setup_.cellWidth, cellHeight = setup_.cellHeight;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_col > 0 &&
        size.ws_ypixel > 0 && size.ws_row > 0) {
      cellWidth = double(size.ws_xpixel) / size.ws_col;
      cellHeight = double(size.ws_ypixel) / size.ws_row;
    }
    scale_ =
        WholeScale(static_cast<int>(cellWidth * COLS), static_cast<int>(cellHeight * (LINES - 1)));
  }

  // Follows a size change that curses has not been told of.
  void FollowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
      return;
    if (size.ws_row != LINES || size.ws_col != COLS) {
      resizeterm(size.ws_row, size.ws_col);
      Resized();
    }
  }

  // The pictures give the screen back to curses.
  void LeaveGraphics() {
    // The picture being made is still of this screen: it goes out before the screen goes.
    pictures_.Wait();
    pictures_.Take(pending_, pictureCost_);
    Drain(true);
    if (scale_ > 0 && setup_.kind == PictureKind::kKitty)
      WriteAll(pictureFd_, "\x1b_Ga=d,d=i,i=31,q=2\x1b\\");
    WriteAll(pictureFd_, "\x1b[0m");
    shownGraphics_ = false;
    textValid_ = false;
  }

  void ShowText() {
    if (shownGraphics_) LeaveGraphics();
    if (textValid_ && console_.Version() == shownTextVersion_) return;
    if (!textValid_) {
      // Curses' idea of the terminal is stale (a picture or a resize came between): repaint all.
      clearok(curscr, TRUE);
      werase(stdscr);
    }
    // A terminal too small shows what fits and, in its last row, what it needs.
    const bool small = COLS < display::Console::kColumns || LINES < display::Console::kRows;
    int rows = std::min(display::Console::kRows, small ? LINES - 1 : LINES);
    int columns = std::min(display::Console::kColumns, COLS);
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const display::Cell& cell = console_.At(row, column);
        display::Cell& shown = shown_[(row - 1) * display::Console::kColumns + (column - 1)];
        if (textValid_ && shown == cell) continue;
        shown = cell;
        DrawCell(row - 1, column - 1, cell);
      }
    }
    if (small && LINES > 0) {
      std::string hint = "TORVEN needs 80 x 25 (here " + std::to_string(COLS) + " x " +
                         std::to_string(LINES) + ")";
      wattrset(stdscr, A_REVERSE);
      mvwaddnstr(stdscr, LINES - 1, 0, hint.c_str(), COLS);
      wclrtoeol(stdscr);
      wattrset(stdscr, A_NORMAL);
    }
    textValid_ = true;
    shownTextVersion_ = console_.Version();
    wnoutrefresh(stdscr);
    doupdate();
  }

  void DrawCell(int y, int x, const display::Cell& cell) {
    wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(display::Cp437ToUnicode(cell.code))
                              : static_cast<wchar_t>(display::Cp437ToAscii(cell.code)),
                        L'\0'};
    // Without colours a cell in its own background colour (the black band) stays invisible.
    if (glyph[0] == L'\0' || (colours_ < 8 && cell.foreground == cell.background)) glyph[0] = L' ';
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
      picturesShown_ = 0;
      pictures_.Invalidate();
      shownPictureVersion_ = graphics_.Version() - 1;
      pending_ += "\x1b[0m\x1b[H\x1b[2J";
    }
    const PictureForm form{scale_, setup_.kind == PictureKind::kKitty, depth_, utf8_};
    if (wait) {
      pictureCost_ = pictures_.MakeNow(graphics_, form, pending_);
    } else {
      // Made on the picture thread: drawing goes on meanwhile, and PictureDue hands it over.
      pictures_.Take(pending_, pictureCost_);
      if (PendingBytes() > 0) {
        Drain(false);
        if (PendingBytes() > 0) return;  // the terminal is behind: skip this picture
      }
      if (!pictures_.Start(graphics_, form)) return;  // the last one is still being made
    }
    ++picturesShown_;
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

  const display::Console& console_;
  const display::Graphics& graphics_;
  SCREEN* screen_;
  FILE* ownInput_;
  bool utf8_;
  std::string fallbackNote_;
  int colours_ = 0;
  ColourDepth depth_ = ColourDepth::k8;
  bool alternateScreen_ = false;
  int pictureFd_ = -1;
  bool closed_ = false;

  std::array<display::Cell, display::Console::kRows * display::Console::kColumns> shown_{};
  bool textValid_ = false;
  uint64_t shownTextVersion_ = 0;
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;

  PictureSetup setup_;
  int scale_ = 0;  // of the pixel pictures; 0 for cells
  bool shownGraphics_ = false;
  uint64_t shownPictureVersion_ = 0;
  PictureThread pictures_;
  std::string pending_;
  size_t pendingStart_ = 0;

  PictureThread::Duration pictureCost_{};  // of making the last picture
  int picturesShown_ = 0;                  // since the graphics screen came up
  Clock::time_point lastShow_{};
  Clock::time_point lastDrain_{};
};

// The keys as this terminal's description gives them.
std::vector<KeySequence> DescribedKeys() {
  struct Named {
    const char* name;
    char scanCode;
  };
  static constexpr Named kKeys[] = {
      {"kcuu1", display::scan::kUp},     {"kcud1", display::scan::kDown},
      {"kcub1", display::scan::kLeft},   {"kcuf1", display::scan::kRight},
      {"khome", display::scan::kHome},   {"kend", display::scan::kEnd},
      {"kpp", display::scan::kPageUp},   {"knp", display::scan::kPageDown},
      {"kich1", display::scan::kInsert}, {"kdch1", display::scan::kDelete},
      {"kf1", display::scan::kF1},       {"kf2", display::scan::kF2},
      {"kf3", display::scan::kF3},       {"kf4", display::scan::kF4},
      {"kf5", display::scan::kF5},       {"kf6", display::scan::kF6},
      {"kf7", display::scan::kF7},       {"kf8", display::scan::kF8},
      {"kf9", display::scan::kF9},       {"kf10", display::scan::kF10},
      {"kf11", display::scan::kF11},     {"kf12", display::scan::kF12},
  };
  std::vector<KeySequence> keys;
  for (const Named& key : kKeys) {
    if (HasCapability(key.name)) keys.push_back({tigetstr(key.name), key.scanCode});
  }
  return keys;
}

// How the terminal shows pictures: asked of it, unless TORVEN_GRAPHICS names the kind (cells,
// sixel or kitty); the size in pixels is asked for all the same.
PictureSetup AskForPictures(int inputFd, std::string& earlyKeys) {
  PictureSetup setup;
  const char* forced = std::getenv("TORVEN_GRAPHICS");
  const std::string_view force = forced != nullptr ? forced : "";
  if (inputFd < 0 || force == "cells") return setup;
  TerminalAnswers answers = AskTerminal(STDOUT_FILENO, inputFd, 150);
  earlyKeys = answers.keys;
  if (force == "kitty" || (force != "sixel" && answers.kitty)) {
    setup.kind = PictureKind::kKitty;
  } else if (force == "sixel" || answers.sixel) {
    setup.kind = PictureKind::kSixel;
  }
  if (answers.pixelWidth > 0 && answers.pixelHeight > 0 && COLS > 0 && LINES > 0) {
    setup.cellWidth = double(answers.pixelWidth) / COLS;
    setup.cellHeight = double(answers.pixelHeight) / LINES;
  } else if (answers.cellWidth > 0 && answers.cellHeight > 0) {
    setup.cellWidth = answers.cellWidth;
    setup.cellHeight = answers.cellHeight;
  }
  return setup;
}

}  // namespace

std::optional<CursesParts> OpenCurses(const display::Console& console,
                                      const display::Graphics& graphics, bool readKeys) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return std::nullopt;
  // Only the character type: numbers and messages elsewhere keep the C locale.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  FILE* ownInput = readKeys ? nullptr : std::fopen("/dev/tty", "r");
  FILE* input = ownInput != nullptr ? ownInput : stdin;
  SCREEN* screen = TermDescribed(term) ? newterm(nullptr, stdout, input) : nullptr;
  std::string fallbackNote;
  // A terminal described nowhere here (ssh from a newer emulator) is most likely xterm-like.
  for (const char* fallback : {"xterm-256color", "xterm"}) {
    if (screen != nullptr) break;
    if (!TermDescribed(fallback)) continue;
    screen = newterm(fallback, stdout, input);
    if (screen != nullptr)
      fallbackNote = std::string("TORVEN: TERM=") + term + " has no description here; shown as " +
                     fallback + ".\n";
  }
  if (screen == nullptr) {
    if (ownInput != nullptr) std::fclose(ownInput);
    return std::nullopt;
  }
  set_term(screen);
  if (!HasCapability("cup")) {
    endwin();
    delscreen(screen);
    if (ownInput != nullptr) std::fclose(ownInput);
    return std::nullopt;
  }
  auto presenter =
      std::make_unique<CursesScreen>(console, graphics, screen, ownInput, utf8, fallbackNote);
  CursesParts parts;
  int answersFd = readKeys ? STDIN_FILENO : ownInput != nullptr ? fileno(ownInput) : -1;
  presenter->UsePictures(AskForPictures(answersFd, parts.earlyKeys));
  if (!readKeys) parts.earlyKeys.clear();  // typed on the terminal, while keys come from a pipe
  parts.keySequences = DescribedKeys();
  parts.presenter = std::move(presenter);
  return parts;
}

}  // namespace torven::terminal
