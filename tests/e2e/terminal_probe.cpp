// A small program on the terminal presentation for the end-to-end tests and for trying it by
// hand: draws a known console screen, echoes every key's codes, shows a picture on 'g' until the
// next key, shows it on 'c' as a conversion does (asking only whether a picture is due) until the
// next key, times drawing on 'b', and ends on ESC or at the end of input.
// Usage: terminal_probe [pid-file]
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>

#include "base/fault.h"
#include "base/stop.h"
#include "display/console.h"
#include "display/graphics.h"
#include "terminal/terminal.h"

namespace {

using torven::display::Console;
using torven::display::Display;
using torven::display::Graphics;
using torven::display::LineEnd;

constexpr size_t kKeyLines = 15;

void DrawScreen(Console& console, const std::deque<std::string>& lines) {
  console.SetColour(7, 0);
  console.ClearScreen();
  console.SetColour(11, 5);
  console.PrintText("TORVEN terminal probe", LineEnd::kEnd);
  console.SetColour(14, 1);
  console.PrintText("Glyphs: \x14 \x18 \x19", LineEnd::kEnd);
  for (int colour = 0; colour < 16; ++colour) {
    console.SetColour(colour, colour == 0 ? 7 : 0);
    console.PrintText("#");
  }
  console.SetColour(7, 0);
  console.PrintText("", LineEnd::kEnd);
  for (const std::string& line : lines) console.PrintText(line, LineEnd::kEnd);
}

void SetTestPalette(Graphics& graphics) {
  std::array<uint8_t, 768> palette{};
  const uint8_t colours[][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = colours[i][c];
  graphics.SetPalette(palette, 0, 255);
}

// The graphics screen switched on and shown blank, then a few rectangles drawn on it.
void DrawPicture(Display& display, Graphics& graphics) {
  graphics.EnterGraphicsMode();
  SetTestPalette(graphics);
  display.ShowSometimes();
  graphics.FillRectangle(1, 0, 0, 159, 99);
  graphics.FillRectangle(2, 160, 0, 319, 99);
  graphics.FillRectangle(3, 0, 100, 159, 199);
  graphics.DrawRectangle(4, 170, 110, 300, 190);
}

// A picture of a few rectangles, shown until the next key.
std::string ShowPicture(Display& display, Graphics& graphics) {
  DrawPicture(display, graphics);
  display.ShowSometimes();
  std::string key = display.WaitKey();
  graphics.ReturnToTextMode();
  return key;
}

// The picture of ShowPicture, then, until the next key, only what a conversion asks between the
// frames it draws: whether a picture is due.
std::string ShowPictureAsConverting(Display& display, Graphics& graphics) {
  DrawPicture(display, graphics);
  while (!display.PictureDue()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  display.ShowSometimes();
  std::string key;
  while ((key = display.ReadKey()).empty()) {
    torven::ThrowIfStopped();
    if (display.PictureDue()) display.ShowSometimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  graphics.ReturnToTextMode();
  return key;
}

// Many single points, each followed by ShowSometimes, as a conversion draws.
std::string TimeDrawing(Display& display, Graphics& graphics) {
  constexpr int kPoints = 3000000;
  graphics.EnterGraphicsMode();
  SetTestPalette(graphics);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPoints; ++i) {
    graphics.DrawPoint(1 + i % 4, i % 320, (i / 320) % 200);
    display.ShowSometimes();
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  graphics.ReturnToTextMode();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return "bench " + std::to_string(kPoints) + " points " + std::to_string(micros) + " us";
}

std::string Codes(const std::string& key) {
  std::string codes;
  for (unsigned char byte : key) {
    if (!codes.empty()) codes += ' ';
    codes += std::to_string(byte);
  }
  return codes;
}

void Run(Display& display, Console& console, Graphics& graphics) {
  std::deque<std::string> lines;
  auto note = [&](const std::string& line) {
    lines.push_back(line);
    if (lines.size() > kKeyLines) lines.pop_front();
  };
  DrawScreen(console, lines);
  int count = 0;
  for (;;) {
    std::string key = display.WaitKey();
    if (key.empty()) break;
    note("key " + std::to_string(++count) + ": " + Codes(key));
    if (key == "\x1b") break;
    if (key == "g") note("picture closed by " + Codes(ShowPicture(display, graphics)));
    if (key == "c") note("picture closed by " + Codes(ShowPictureAsConverting(display, graphics)));
    if (key == "b") note(TimeDrawing(display, graphics));
    DrawScreen(console, lines);
  }
  note("bye");
  DrawScreen(console, lines);
}

}  // namespace

int main(int argc, char** argv) {
  torven::InstallStopSignals();
  if (argc > 1) {
    if (FILE* file = std::fopen(argv[1], "w")) {
      std::fprintf(file, "%d\n", static_cast<int>(getpid()));
      std::fclose(file);
    }
  }
  Console console;
  Graphics graphics;
  try {
    // A stop leaves this block by exception: the display's destructor restores the terminal.
    std::unique_ptr<Display> display = torven::terminal::OpenTerminal(console, graphics);
    Run(*display, console, graphics);
    display->Close();
  } catch (const torven::Fault& fault) {
    return fault.kind == torven::FaultKind::kStopped ? 128 + fault.signal : 2;
  }
  return 0;
}
