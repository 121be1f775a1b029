// The conversion run started by F1: the acceptance test, the PAC files of up to 32 frames built
// in parallel and published in order under the lowest free names, and on the screen the current
// frame with its preview in the square whenever a picture is due.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/worker_threads.h"
#include "display/display.h"
#include "display/graphics.h"
#include "files/file_system.h"
#include "wax/frame_headers.h"

namespace torven::convert {

/// The counts the exit summary shows, and the rejected frames by reason, which standard error
/// tells (a frame may have both reasons).
struct ConversionCounts {
  int32_t rejectedCount = 0;
  int32_t pacFileCount = 0;
  int32_t savedCount = 0;
  int32_t tooLargeCount = 0;        // rejected as too large for DRAVIK
  int32_t positiveFmeid1Count = 0;  // rejected for a positive FMEID1
  bool operator==(const ConversionCounts&) const = default;
};

/// A frame too large for DRAVIK: SIZEX or SIZEY not from 0 to 99.
bool TooLargeForDravik(const wax::CELLREC& cell);

/// A frame DRAVIK can take: FMEID1 not positive, and not too large for DRAVIK.
bool AcceptFrame(const wax::FMEREC& fme, const wax::CELLREC& cell);

/// Runs the conversion of the WAX file's bytes in the working directory and returns the counts.
/// PAC files are built on `threads` (null or none: on this thread alone; a worker that cannot get
/// the memory for a file leaves it to this thread), which also write them ahead as unnamed files,
/// and published in order through `fileSystem` ("PAC file cannot be created in …", "PAC file
/// cannot be written: …"); the files left are those of one thread, a full disk included. Draws
/// a frame on the screen only when the display has a picture due (the newest frame the workers
/// finished), and the run's last frame at the end when it drew any. Leaves the graphics screen on.
/// Throws the first frame's decoding fault after the files before it, Fault kCannotWrite when a
/// PAC file cannot be written or all 200 names are taken (after the files it could write),
/// Fault::Stopped at a stop signal (between files and while waiting for one), std::bad_alloc when
/// this thread cannot get the memory for a file (after the files before it). Each PAC file's
/// number is added to `publishedNumbers`, when given, as the file is published, so that it also
/// holds them when a fault ends the run.
ConversionCounts RunConversion(display::Graphics& graphics, display::Display& display,
                               const wax::FMEHEADER& headers, int32_t frameCount,
                               std::span<const uint8_t> waxBytes,
                               std::span<const uint8_t> paletteBuffer,
                               WorkerThreads* threads = nullptr,
                               files::FileSystem& fileSystem = files::RealFileSystem(),
                               std::vector<int>* publishedNumbers = nullptr);

}  // namespace torven::convert
