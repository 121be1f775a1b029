// torven FILE.WAX: the entry. Owns the console, the kit and the terminal; every fault ends here.
#include <new>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop.h"
#include "display/console.h"
#include "display/detections.h"
#include "display/graphics.h"
#include "display/terminal.h"
#include "driver/main_sequence.h"

int main(int argc, char** argv) {
  using namespace torven;
  InstallStopSignals();
  display::Console console;
  display::Graphics graphics;
  auto terminal = display::OpenTerminal(console, graphics);
  display::HostDetections detections;

  int status = 0;
  try {
    status = driver::RunTorven(driver::CommandTail({argv + 1, argv + argc}), console, graphics,
                               *terminal, detections);
  } catch (const Fault& fault) {
    status = driver::ShowFault(fault, console, graphics, *terminal);
  } catch (const std::bad_alloc&) {
    status = driver::ShowFault(Fault(FaultKind::kRunTime, kOutOfStringSpace), console, graphics,
                               *terminal);
  }
  terminal->Close();
  // The PAC files written stay; a final screen that never reached its reader still fails the run.
  if (!terminal->FinalScreenWritten() && status == 0) status = 2;
  return status;
}
