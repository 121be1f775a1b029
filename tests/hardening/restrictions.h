// Surroundings the programs must survive, made in a test's own process or child by seccomp
// filters: a file system without unnamed files, no threads, a disk that fails to read. Used by the
// files tests and by restricted_run.
#pragma once

#include <cstdint>

namespace torven::testing {

/// From now on, in this process and every process it starts, opening an unnamed file (O_TMPFILE)
/// fails with EOPNOTSUPP, as on a file system that has none. False when the kernel refuses the
/// filter.
bool RefuseUnnamedFiles();

/// From now on no thread can be made (clone3 fails with ENOSYS, so that the C library falls back
/// to clone, and clone of a thread with EAGAIN, as at a process limit); processes still can.
bool RefuseThreads();

/// From now on a hard link fails with EPERM and a rename with flags (one that must not replace)
/// with EINVAL, as on FUSE FAT and exFAT; a plain rename still replaces.
bool RefuseLinksAndRenames();

/// From now on a pread that reaches past byte `offset` of its file fails with EIO, as a disk or a
/// FUSE file system whose daemon died fails part way through a file.
bool FailReadsPast(uint32_t offset);

}  // namespace torven::testing
