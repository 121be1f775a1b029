#include "terminal/detail/terminal_curses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/keys.h"
#include "terminal/detail/curses_output.h"
#include "terminal/detail/output_drain.h"
#include "terminal/detail/picture_presenter.h"
#include "terminal/detail/preview_presenter.h"
#include "terminal/detail/terminal_padding.h"
#include "terminal/detail/terminal_query.h"
#include "terminal/detail/terminal_sgr.h"
#include "terminal/detail/text_presenter.h"

// Curses last: its macros would otherwise reach into the headers above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace torven::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How often a preview being made is looked after while keys are awaited.
constexpr int kPreviewTickMs = 2;
// How often bytes the terminal has not taken yet are offered again while keys are awaited; and
// while it has taken nothing of what it was last waited for.
constexpr int kDrainTickMs = 4;
constexpr int kStalledTickMs = 100;
// After a stop the terminal gets this long to take the last screens.
constexpr auto kAfterStopWait = std::chrono::milliseconds(300);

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

// Where standard error is this terminal, it is written from now on without waiting (through
// `terminalFd`, which never blocks), as far as the terminal takes it.
void LetStandardErrorGo(int terminalFd) {
  char error[256], output[256];
  if (terminalFd == STDOUT_FILENO || ttyname_r(STDERR_FILENO, error, sizeof error) != 0 ||
      ttyname_r(STDOUT_FILENO, output, sizeof output) != 0 || std::strcmp(error, output) != 0)
    return;
  std::fflush(stderr);
  dup3(terminalFd, STDERR_FILENO, 0);
}

// Curses in the modes the screens need; returns how many colours the terminal has (0 for none).
int StartCurses() {
  cbreak();  // single keys, but Ctrl-C still raises SIGINT
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  typeahead(-1);  // keys are read by us; curses must not hold back its output for them
  // No flow control: Ctrl-S would stop the output until a Ctrl-Q, and the run with it. Here it is
  // a key like any other; the shell's modes, flow control with them, come back at the end.
  termios modes{};
  if (tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
    modes.c_iflag &= ~tcflag_t{IXON};
    if (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
  }
  if (!has_colors()) return 0;
  start_color();
  return COLORS;
}

// A descriptor of the terminal of our own that never blocks, so that no write waits for the
// terminal; its flag is not shared with the shell's descriptor. Standard output itself where the
// terminal cannot be opened again.
class TerminalFd {
 public:
  TerminalFd() {
    const char* tty = ttyname(STDOUT_FILENO);
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    fd_ = tty != nullptr ? open(tty, kFlags) : -1;
    // A terminal whose name is not to be seen here (another mount namespace) opens all the same.
    if (fd_ < 0) fd_ = open("/proc/self/fd/1", kFlags);
    if (fd_ < 0) fd_ = STDOUT_FILENO;
  }
  ~TerminalFd() {
    if (fd_ != STDOUT_FILENO) close(fd_);
  }
  TerminalFd(const TerminalFd&) = delete;
  TerminalFd& operator=(const TerminalFd&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// The screens on a curses terminal: the console through the text presenter, the graphics screen
// through the picture presenter; this switches between them and follows the terminal's size.
class CursesScreen final : public Presenter {
 public:
  /// `shellModes`: the terminal's modes before curses started.
  CursesScreen(const display::Console& console, const display::Graphics& graphics, SCREEN* screen,
               FILE* ownInput, std::unique_ptr<CursesOutput> output,
               std::optional<termios> shellModes, bool utf8, std::string fallbackNote,
               bool previews)
      : console_(console),
        graphics_(graphics),
        screen_(screen),
        ownInput_(ownInput),
        output_(std::move(output)),
        shellModes_(shellModes),
        utf8_(utf8),
        fallbackNote_(std::move(fallbackNote)),
        colours_(StartCurses()),
        alternateScreen_(HasCapability("rmcup")),
        drain_(terminal_.Fd()),
        text_(console, utf8, colours_),
        pictures_(graphics, DepthOf(colours_), utf8, tigetflag("am") <= 0 || tigetflag("xenl") > 0,
                  drain_),
        previewsOn_(previews),
        preview_(DepthOf(colours_), utf8, [this](std::string_view bytes) { drain_.Add(bytes); }) {
    pictures_.Fit(COLS, LINES);
    preview_.Fit(COLS, LINES);
  }
  ~CursesScreen() override { Close(true); }

  /// Shows the graphics screen as `setup` says (cells until told otherwise).
  void UsePictures(const PictureSetup& setup) {
    pictures_.Use(setup);
    preview_.UsePixels(pictures_.Measured());
  }

  void Show() override {
    if (closed_) return;
    FollowSize();
    if (graphics_.InGraphicsMode()) {
      pictures_.Show(true);
    } else {
      ShowText();
    }
  }

  void UsePreviews(display::PreviewMaker maker) override {
    if (closed_ || !previewsOn_) return;
    preview_.Use(std::move(maker));
  }

  void ShowPreview(int32_t frameNumber) override {
    if (closed_ || !previewsOn_) return;
    preview_.Want(frameNumber);  // made once no key is waiting
  }

  int TickMs() const override {
    if (drain_.Pending() > 0) return drain_.Stalled() ? kStalledTickMs : kDrainTickMs;
    return preview_.Pending() ? kPreviewTickMs : -1;
  }

  void Tick() override {
    if (closed_) return;
    const bool caughtUp = drain_.Offer();
    if (graphics_.InGraphicsMode()) return;
    FollowSize();
    if (!text_.Valid()) {
      ShowText();
    } else if (caughtUp) {
      // A preview waits while the terminal still takes the last: they never pile up.
      preview_.Poll();
    }
  }

  bool PictureDue() override {
    if (closed_ || !graphics_.InGraphicsMode()) return false;
    if (pictures_.Shown()) FollowSize();
    return pictures_.Due();
  }

  bool ShowsPictures() override { return !closed_ && graphics_.InGraphicsMode(); }

  void ShowSometimes() override {
    if (closed_) return;
    const bool graphicsMode = graphics_.InGraphicsMode();
    if (graphicsMode == pictures_.Shown()) {
      if (graphicsMode) {
        if (!pictures_.Changed() || !PictureDue()) return;
      } else if (!text_.Changed() || Clock::now() - lastText_ < PicturePacer::kFramePeriod) {
        return;
      }
    }
    FollowSize();
    if (graphicsMode) {
      pictures_.Show(false);
    } else {
      ShowText();
    }
  }

  void ShowLater(const display::Graphics& screen) override {
    if (closed_ || !graphics_.InGraphicsMode() || !pictures_.Shown()) return;
    FollowSize();
    pictures_.ShowLater(screen);
  }

  void Close(bool finalScreen) override {
    if (closed_) return;
    preview_.Stop();
    pictures_.Leave();
    pictures_.Stop();
    closed_ = true;
    // Cleared before the alternate screen is left, so that a terminal that keeps one screen
    // only (GNU screen as it comes) is left clean too.
    drain_.Add(CapabilityText("sgr0") + CapabilityText("clear"));
    drain_.Add(output_->Catch([] { endwin(); }));
    // Without an alternate screen curses' last screen is still there.
    if (!alternateScreen_) drain_.Add(CapabilityText("clear"));
    // The terminal takes what the screens sent in their modes, as far as it takes anything, then
    // gets the shell's modes back (curses' endwin could not reach it from the pipe, and curses'
    // own way back writes to the terminal and waits for it) and, in them, the final text screen.
    const Clock::time_point deadline =
        Clock::now() + (finalScreen ? OutputDrain::kLongestWait : kAfterStopWait);
    drain_.Finish(deadline, true);
    if (shellModes_) tcsetattr(STDOUT_FILENO, TCSANOW, &*shellModes_);
    if (finalScreen) {
      drain_.Add(ConsoleSgrText(console_, utf8_, TextColours()));
      drain_.Finish(deadline, true);
    }
    delscreen(screen_);
    if (ownInput_ != nullptr) std::fclose(ownInput_);
    if (drain_.Pending() > 0) {
      // The terminal has stopped taking output: the run's last lines would wait for it for ever.
      LetStandardErrorGo(terminal_.Fd());
    } else if (!fallbackNote_.empty()) {
      WriteAll(STDERR_FILENO, fallbackNote_);
    }
  }

 private:
  // 16, 8 or 0 (no colours) for the final text screen.
  int TextColours() const { return colours_ >= 16 ? 16 : colours_ >= 8 ? 8 : 0; }

  // Follows a size change that curses has not been told of.
  void FollowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
      return;
    if (size.ws_row != LINES || size.ws_col != COLS) {
      resizeterm(size.ws_row, size.ws_col);
      text_.Invalidate();
      pictures_.Fit(COLS, LINES);
      preview_.UsePixels(pictures_.Measured());
      preview_.Fit(COLS, LINES);
    }
  }

  void ShowText() {
    if (pictures_.Shown()) {
      pictures_.Leave();
      text_.Invalidate();
    }
    if (!text_.Changed()) return;
    // A repaint clears the whole screen, the preview with it.
    if (!text_.Valid()) preview_.Invalidate();
    // Curses' own resize handling asks its descriptor, the pipe while it draws, for the size in
    // vain and keeps the size it was last given, which FollowSize keeps right.
    drain_.Add(output_->Catch([this] { text_.Show(); }));
    lastText_ = Clock::now();
  }

  const display::Console& console_;
  const display::Graphics& graphics_;
  SCREEN* screen_;
  FILE* ownInput_;
  std::unique_ptr<CursesOutput> output_;
  std::optional<termios> shellModes_;
  bool utf8_;
  std::string fallbackNote_;
  int colours_;
  bool alternateScreen_;
  bool closed_ = false;
  TerminalFd terminal_;
  OutputDrain drain_;
  TextPresenter text_;
  Clock::time_point lastText_{};
  PicturePresenter pictures_;
  bool previewsOn_;
  PreviewPresenter preview_;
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
  std::optional<termios> shellModes = termios{};
  if (tcgetattr(STDOUT_FILENO, &*shellModes) != 0) shellModes.reset();
  auto output = std::make_unique<CursesOutput>(STDOUT_FILENO);
  FILE* cursesOutput = output->File() != nullptr ? output->File() : stdout;
  SCREEN* screen = TermDescribed(term) ? newterm(nullptr, cursesOutput, input) : nullptr;
  std::string fallbackNote;
  // A terminal described nowhere here (ssh from a newer emulator) is most likely xterm-like.
  for (const char* fallback : {"xterm-256color", "xterm"}) {
    if (screen != nullptr) break;
    if (!TermDescribed(fallback)) continue;
    screen = newterm(fallback, cursesOutput, input);
    if (screen != nullptr)
      fallbackNote = std::string("torven: TERM=") + term + " has no description here; shown as " +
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
  // TORVEN_PREVIEW=off: no preview beside the browser.
  const char* preview = std::getenv("TORVEN_PREVIEW");
  const bool previews = preview == nullptr || std::strcmp(preview, "off") != 0;
  auto presenter =
      std::make_unique<CursesScreen>(console, graphics, screen, ownInput, std::move(output),
                                     shellModes, utf8, fallbackNote, previews);
  CursesParts parts;
  int answersFd = readKeys ? STDIN_FILENO : ownInput != nullptr ? fileno(ownInput) : -1;
  presenter->UsePictures(AskForPictures(answersFd, parts.earlyKeys));
  if (!readKeys) parts.earlyKeys.clear();  // typed on the terminal, while keys come from a pipe
  parts.keySequences = DescribedKeys();
  parts.presenter = std::move(presenter);
  return parts;
}

}  // namespace torven::terminal
