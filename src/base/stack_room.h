// The main thread's stack room under a limited address space, kept first thing in main: a stack
// that cannot grow when the address space is full ends a program at once, where memory that runs
// out is a fault.
#pragma once

namespace torven {

/// Where the address space is limited, grows the calling thread's stack now to a depth no run
/// reaches, and returns false when the address space has no room for that; true at once where it
/// is not limited. To be called by the main thread before anything large is had.
bool KeepStackRoom();

}  // namespace torven
