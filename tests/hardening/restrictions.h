// Surroundings the programs must survive, made in a test's own process or child: a file system
// without unnamed files. Used by the files tests and by restricted_run.
#pragma once

namespace torven::testing {

/// From now on, in this process and every process it starts, opening an unnamed file (O_TMPFILE)
/// fails with EOPNOTSUPP, as on a file system that has none. False when the kernel refuses the
/// filter.
bool RefuseUnnamedFiles();

}  // namespace torven::testing
