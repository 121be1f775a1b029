// torven FILE.WAX: the entry. Owns the console, the kit and the terminal; every fault ends here.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "display/console.h"
#include "display/graphics.h"
#include "driver/command_line.h"
#include "driver/main_sequence.h"
#include "syscheck/detections.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  using namespace torven;
  const std::string commandTail = driver::CommandTail({argv + 1, argv + argc});
  switch (driver::ReadCommandRequest(commandTail)) {
    case driver::CommandRequest::kHelp:
      std::fwrite(driver::UsageText().data(), 1, driver::UsageText().size(), stdout);
      return 0;
    case driver::CommandRequest::kVersion:
      std::puts("torven " TORVEN_VERSION);
      return 0;
    case driver::CommandRequest::kRun:
      break;
  }

  InstallStopSignals();
  display::Console console;
  display::Graphics graphics;
  auto terminal = terminal::OpenTerminal(console, graphics);
  syscheck::HostDetections detections;

  int status = 0;
  try {
    status = driver::RunTorven(commandTail, console, graphics, *terminal, detections);
  } catch (const Fault& fault) {
    status = driver::ShowFault(fault, console, graphics, *terminal);
  } catch (const std::bad_alloc&) {
    status = driver::ShowFault(Fault(FaultKind::kRunTime, kOutOfStringSpace), console, graphics,
                               *terminal);
  }
  // A stop by a signal (128 + the signal) leaves the shell's screen as it was.
  if (status > 128) {
    terminal->CloseAfterStop();
  } else {
    terminal->Close();
  }
  // The PAC files written stay; a final screen that never reached its reader still fails the run.
  if (!terminal->FinalScreenWritten() && status == 0) status = 2;
  // After the screen is closed, so that the hint stands below it and never inside it.
  if (status == 1 && driver::TakeWaxFileName(commandTail).empty())
    std::fwrite(driver::UsageHint().data(), 1, driver::UsageHint().size(), stderr);
  return status;
}
