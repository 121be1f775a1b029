// torven FILE.WAX: the entry. Owns the console, the graphics screen and the terminal; every fault
// ends here, and standard error gets the run's report.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/exit_status.h"
#include "base/fault.h"
#include "base/stack_room.h"
#include "base/stop.h"
#include "display/console.h"
#include "display/graphics.h"
#include "driver/command_line.h"
#include "driver/main_sequence.h"
#include "driver/run_report.h"
#include "files/file_system.h"
#include "syscheck/detections.h"
#include "terminal/terminal.h"

namespace {

// The answer to --help or --version on standard output: 0, or its fault's status after saying it.
int Answer(std::string_view text) {
  try {
    torven::WriteAnswer(text);
    return 0;
  } catch (const torven::Fault& fault) {
    std::fprintf(stderr, "torven: %s\n", fault.Text().c_str());
    return torven::ExitStatusOf(fault);
  }
}

// Fresh memory is dear (each page faulted in and zeroed): a PAC file's buffer, up to 321 491 bytes,
// comes from memory freed by the file before rather than from a mapping of its own made and
// dropped for every file, and freed memory is kept for the next. One arena for every thread: the
// workers allocate a buffer a file, and an arena of their own would each reserve 64 MiB of address
// space, which a small address space cannot spare.
void SettleMemory() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 1);
}

// The run from the screen's opening to the report on standard error; returns the exit status.
int Run(const std::string& commandTail, std::shared_ptr<const void>& keptToExit) {
  using namespace torven;
  try {
    display::Console console;
    display::Graphics graphics;
    auto terminal = terminal::OpenTerminal(console, graphics);
    syscheck::HostDetections detections;

    int status = 0;
    driver::RunReport report;
    const auto showFault = [&](const Fault& fault) {
      if (fault.kind != FaultKind::kStopped) {
        report.failure = driver::ShownText(fault);
        report.hint = fault.hint;
      }
      return driver::ShowFault(fault, console, graphics, *terminal);
    };
    try {
      status = driver::RunTorven(commandTail, console, graphics, *terminal, detections,
                                 files::RealFileSystem(), &report, &keptToExit);
    } catch (const Fault& fault) {
      status = showFault(fault);
    } catch (const std::bad_alloc&) {
      status = showFault(Fault(FaultKind::kRunTime, kOutOfStringSpace));
    } catch (const std::exception& error) {
      // The system refused the run something it needs (a resource, a thread): a fault as well.
      status = showFault(Fault(FaultKind::kRunTime, error.what()));
    }
    // A stop by a signal (128 + the signal) leaves the shell's screen as it was.
    if (status > 128) {
      terminal->CloseAfterStop();
    } else {
      terminal->Close();
    }
    // The PAC files written stay; a final screen that never reached its reader still fails the run.
    if (!terminal->FinalScreenWritten() && status == 0)
      status = ExitStatus(FaultKind::kCannotWrite);
    // After the screen is closed, so that the lines stand below it and never inside it. A run
    // without a name gets the usage hint in place of its reason.
    if (status == ExitStatus(FaultKind::kCannotRead) &&
        driver::TakeWaxFileName(commandTail).empty()) {
      report.failure.clear();
      std::fwrite(driver::UsageHint().data(), 1, driver::UsageHint().size(), stderr);
    }
    // Only a stop signal ends a run with a status above 128.
    const std::string lines =
        driver::StandardErrorReport(report, status, status > 128 ? status - 128 : 0);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    return status;
  } catch (const Fault& fault) {
    if (fault.kind != FaultKind::kStopped) {
      std::fprintf(stderr, "torven: %s\n", fault.Text().c_str());
      if (!fault.hint.empty())
        std::fputs(display::ProgramLines("torven", fault.hint).c_str(), stderr);
    }
    return ExitStatusOf(fault);
  } catch (const std::exception& error) {
    // No screen to show it on (or it failed while showing one); the terminal is restored as the
    // screen goes.
    std::fprintf(stderr, "torven: %s\n", error.what());
    return ExitStatus(FaultKind::kRunTime);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torven;
  const std::string commandTail = driver::CommandTail({argv + 1, argv + argc});
  switch (driver::ReadCommandRequest(commandTail)) {
    case driver::CommandRequest::kHelp:
      return Answer(driver::UsageText());
    case driver::CommandRequest::kVersion:
      return Answer(VersionText("torven"));
    case driver::CommandRequest::kRun:
      break;
  }

  // Before anything large is had, so that the stack's room is there whatever takes the rest; an
  // address space without it has no room for a run either.
  if (!KeepStackRoom()) {
    std::fprintf(stderr, "torven: %s\n", kOutOfStringSpace);
    return ExitStatus(FaultKind::kRunTime);
  }
  SettleMemory();
  InstallStopSignals();
  // The WAX file's bytes are left to the process's end, which takes every page back at once:
  // freed page by page, with the workers' processors still holding their mappings, they cost
  // more than a millisecond of every run.
  std::shared_ptr<const void> keptToExit;
  std::exit(Run(commandTail, keptToExit));
}
