#include "terminal/terminal_curses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display/keys.h"
#include "terminal/output_drain.h"
#include "terminal/picture_pacer.h"
#include "terminal/terminal_padding.h"
#include "terminal/terminal_picture.h"
#include "terminal/terminal_picture_thread.h"
#include "terminal/terminal_pixels.h"
#include "terminal/terminal_query.h"
#include "terminal/terminal_sgr.h"
#include "terminal/text_presenter.h"

// Curses last: its macros would otherwise reach into the headers above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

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

// Curses in the modes the screens need; returns how many colours the terminal has (0 for none).
int StartCurses() {
  cbreak();  // single keys, but Ctrl-C still raises SIGINT
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  typeahead(-1);  // keys are read by us; curses must not hold back its output for them
  if (!has_colors()) return 0;
  start_color();
  return COLORS;
}

// Every cell of a `columns` x `rows` terminal as `colouredBlank` (an SGR sequence and a blank),
// whether or not the terminal erases in the current background colour. With `lastCell` false
// the bottom right cell is left out: writing it would scroll the screen.
std::string BlankScreen(const std::string& colouredBlank, int columns, int rows, bool lastCell) {
  std::string screen;
  for (int row = 1; row <= rows; ++row) {
    const int blanks = row == rows && !lastCell ? columns - 1 : columns;
    if (blanks <= 0) continue;
    screen += "\x1b[";
    AppendDecimal(screen, row);
    screen += ";1H";
    screen += colouredBlank;
    screen.append(static_cast<size_t>(blanks - 1), ' ');
  }
  return screen + "\x1b[0m\x1b[H";
}

// The pictures go out on a descriptor of their own that never blocks, so that drawing never
// waits for the terminal; its flag is not shared with the shell's descriptor.
int OpenPictureFd() {
  const char* tty = ttyname(STDOUT_FILENO);
  int fd = tty != nullptr ? open(tty, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  return fd >= 0 ? fd : STDOUT_FILENO;
}

// The screens on a curses terminal: the console through the text presenter, the graphics screen
// as pictures made on the picture thread, paced by the pacer and sent through the drain.
class CursesScreen final : public Presenter {
 public:
  CursesScreen(const display::Console& console, const display::Graphics& graphics, SCREEN* screen,
               FILE* ownInput, bool utf8, std::string fallbackNote)
      : console_(console),
        graphics_(graphics),
        screen_(screen),
        ownInput_(ownInput),
        utf8_(utf8),
        fallbackNote_(std::move(fallbackNote)),
        colours_(StartCurses()),
        depth_(DepthOf(colours_)),
        alternateScreen_(HasCapability("rmcup")),
        text_(console, utf8, colours_),
        pictureFd_(OpenPictureFd()),
        drain_(pictureFd_) {
    pictures_.Fit(COLS, LINES);
  }
  ~CursesScreen() override { Close(true); }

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
  }

  bool PictureDue() override {
    if (closed_ || !graphics_.InGraphicsMode()) return false;
    if (!shownGraphics_) return true;
    FollowSize();
    if (pictures_.GivenUp() || pictures_.Busy()) return false;
    const Clock::time_point now = Clock::now();
    TakePicture(now);
    // The terminal still taking the last picture is offered more now and then, never waited for.
    return drain_.OfferSometimes(now) && pacer_.Due(now);
  }

  void ShowSometimes() override {
    if (closed_) return;
    const bool graphicsMode = graphics_.InGraphicsMode();
    if (graphicsMode == shownGraphics_) {
      if (graphicsMode) {
        if (graphics_.Version() == shownPictureVersion_ || !PictureDue()) return;
      } else if (!text_.Changed() || Clock::now() - lastText_ < PicturePacer::kFramePeriod) {
        return;
      }
    }
    FollowSize();
    if (graphicsMode) {
      ShowGraphics(false);
    } else {
      ShowText();
    }
  }

  void Close(bool finalScreen) override {
    if (closed_) return;
    if (shownGraphics_) LeaveGraphics();
    pictures_.Stop();
    closed_ = true;
    // Cleared before the alternate screen is left, so that a terminal that keeps one screen
    // only (GNU screen as it comes) is left clean too.
    PutCapability("sgr0");
    PutCapability("clear");
    endwin();
    // Without an alternate screen curses' last screen is still there.
    if (!alternateScreen_) PutCapability("clear");
    if (finalScreen) WriteAll(STDOUT_FILENO, ConsoleSgrText(console_, utf8_, TextColours()));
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
    text_.Invalidate();
    pictures_.Fit(COLS, LINES);  // a picture made for the old size is dropped
    FitPixels();
    if (shownGraphics_) {
      // The picture on the screen is made again at once for the new size.
      drain_.Add(BlackScreen(), Clock::now());
      if (pictures_.Again(Form())) pacer_.Shown(Clock::now());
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

  // Hands a finished picture to the drain.
  void TakePicture(Clock::time_point now) {
    std::string made;
    PictureThread::Duration cost{};
    if (!pictures_.Take(made, cost)) return;
    pacer_.Cost(cost);
    drain_.Add(made, now);
  }

  PictureForm Form() const {
    return PictureForm{scale_, setup_.kind == PictureKind::kKitty, depth_, utf8_};
  }

  // The whole terminal in the graphics screen's colour 0, so that it never shows the terminal's
  // own background, not for a moment and not around the picture.
  std::string BlackScreen() const {
    const bool lastCell = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
    return BlankScreen(ColouredBlank(graphics_, 0, depth_), COLS, LINES, lastCell);
  }

  // The pictures give the screen back to curses.
  void LeaveGraphics() {
    // The picture being made is still of this screen: it goes out before the screen goes.
    pictures_.Wait();
    TakePicture(Clock::now());
    std::string tail;
    if (scale_ > 0 && setup_.kind == PictureKind::kKitty) tail += "\x1b_Ga=d,d=i,i=31,q=2\x1b\\";
    tail += "\x1b[0m";
    drain_.Add(tail, Clock::now());
    drain_.Finish();
    shownGraphics_ = false;
    text_.Invalidate();
  }

  void ShowText() {
    if (shownGraphics_) LeaveGraphics();
    if (!text_.Changed()) return;
    text_.Show();
    lastText_ = Clock::now();
  }

  void ShowGraphics(bool wait) {
    if (!shownGraphics_) {
      // Curses flushed its output at its last update; from here on the pictures own the screen.
      shownGraphics_ = true;
      pacer_.Restart();
      pictures_.Invalidate();
      shownPictureVersion_ = graphics_.Version() - 1;
      drain_.Add(BlackScreen(), Clock::now());
    }
    const PictureForm form = Form();
    if (wait) {
      std::string made;
      pacer_.Cost(pictures_.MakeNow(graphics_, form, made));
      drain_.Add(made, Clock::now());
      drain_.Finish();
    } else {
      // Made on the picture thread: drawing goes on meanwhile, and PictureDue hands it over.
      TakePicture(Clock::now());
      if (!drain_.Offer()) return;                    // the terminal is behind: skip this picture
      if (!pictures_.Start(graphics_, form)) return;  // the last one is still being made
    }
    pacer_.Shown(Clock::now());
    shownPictureVersion_ = graphics_.Version();
  }

  const display::Console& console_;
  const display::Graphics& graphics_;
  SCREEN* screen_;
  FILE* ownInput_;
  bool utf8_;
  std::string fallbackNote_;
  int colours_;
  ColourDepth depth_;
  bool alternateScreen_;
  bool closed_ = false;

  TextPresenter text_;
  Clock::time_point lastText_{};

  PictureSetup setup_;
  int scale_ = 0;  // of the pixel pictures; 0 for cells
  bool shownGraphics_ = false;
  uint64_t shownPictureVersion_ = 0;
  PictureThread pictures_;
  PicturePacer pacer_;
  int pictureFd_;
  OutputDrain drain_;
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

// True inside tmux or GNU screen. A multiplexer keeps a query it does not know as the pane's
// title or status, and its pictures depend on the terminal behind it.
bool InMultiplexer() {
  for (const char* name : {"TMUX", "STY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  const char* term = std::getenv("TERM");
  const std::string_view kind = term != nullptr ? term : "";
  return kind.starts_with("screen") || kind.starts_with("tmux");
}

// How the terminal shows pictures: asked of it, unless TORVEN_GRAPHICS names the kind (cells,
// sixel or kitty); the size in pixels is asked for all the same. Inside a multiplexer nothing is
// asked unless the kind is named (and then never with the graphics query): pictures are cells.
PictureSetup AskForPictures(int inputFd, std::string& earlyKeys) {
  PictureSetup setup;
  const char* forced = std::getenv("TORVEN_GRAPHICS");
  const std::string_view force = forced != nullptr ? forced : "";
  const bool forcedPixels = force == "sixel" || force == "kitty";
  if (inputFd < 0 || force == "cells" || (InMultiplexer() && !forcedPixels)) return setup;
  TerminalAnswers answers = AskTerminal(STDOUT_FILENO, inputFd, 150, !InMultiplexer());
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
