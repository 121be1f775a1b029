#include "base/stack_room.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace torven {

namespace {

// The deepest run measured, in a terminal with its pictures made on the main thread, takes under
// 200 KiB of stack from the top; deeper than this it grows into the room the workers leave.
constexpr size_t kStackRoomBytes = size_t{512} << 10;
constexpr size_t kSmallestPage = 4096;

// Touches every page of that much stack below the caller's frame, from the top down, so that the
// stack holds them from now on.
[[gnu::noinline]] void GrowCallersStack() {
  unsigned char room[kStackRoomBytes];
  volatile unsigned char* const touched = room;
  for (size_t end = kStackRoomBytes; end > 0; end -= kSmallestPage) touched[end - 1] = 0;
  touched[0] = 0;
}

// True when the address space has `bytes` more to give: the heap's end is moved out that far and
// back at once, before anything else can take the room.
bool AddressSpaceHas(size_t bytes) {
  void* const end = sbrk(static_cast<intptr_t>(bytes));
  if (end == reinterpret_cast<void*>(-1)) return false;
  sbrk(-static_cast<intptr_t>(bytes));
  return true;
}

}  // namespace

bool KeepStackRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  if (!AddressSpaceHas(kStackRoomBytes)) return false;
  GrowCallersStack();
  return true;
}

}  // namespace torven
