/*
 * Makes chosen system calls fail by installing seccomp filters, small BPF programs that the kernel
 * runs on each system call. Each public function fills an array of instructions and hands it to
 * Install; on a processor other than x86-64 or AArch64 it returns false and installs nothing.
 * Installed filters cannot be removed and add up: a refusal by one outweighs permission from the
 * others. The last two numbers of a jump say how many instructions to skip when the test holds and
 * when it does not.
 */
#include "restrictions.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace torven::testing {
namespace {

// `length` counts instructions, not bytes. The no-new-privileges flag comes first, since without
// it the kernel takes a filter only from a process with CAP_SYS_ADMIN. The filter binds the
// calling thread and what it starts later, not threads already running.
bool Install(sock_filter* filter, size_t length) {
  sock_fprog program{static_cast<unsigned short>(length), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// BPF loads 32 bits at a time while arguments take 64; on a little-endian machine the low half
// comes first. The arguments begin at byte 16, so index 2 gives 16 + 2 * 8 = 32.
constexpr uint32_t ArgumentLowHalf(int index) {
  return static_cast<uint32_t>(offsetof(seccomp_data, args) +
                               static_cast<size_t>(index) * sizeof(uint64_t));
}

}  // namespace

bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
  constexpr uint32_t kOpen = __NR_open;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
  // No system call has this number, so instruction 7 never matches and the jump distances stay the
  // same for both processors.
  constexpr uint32_t kOpen = UINT32_MAX;  // no open(2) there
#else
  return false;
#endif
#ifdef __NR_openat2
  constexpr uint32_t kOpenat2 = __NR_openat2;
#else
  constexpr uint32_t kOpenat2 = 437;
#endif
  // O_TMPFILE carries O_DIRECTORY; its own bit is what tells it from opening a directory.
  constexpr uint32_t kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  // The flags are the third argument of openat, but the second of open.
  constexpr uint32_t kFlagsOfOpenat = offsetof(seccomp_data, args) + 2 * sizeof(uint64_t);
  constexpr uint32_t kFlagsOfOpen = offsetof(seccomp_data, args) + 1 * sizeof(uint64_t);
  // An openat goes from 4 through 5 to 6, which jumps to 12 when the bit is set and to 11 when
  // not; an open takes 7, 8 and 9 to the same two ends. JSET holds when any of its bits is set, so
  // testing the whole of O_TMPFILE would refuse plain directory opens too.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
      /* 5 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOfOpenat),  // the low half: little-endian
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 5, 4),
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 2),
      /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOfOpen),
      /* 9 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 2, 1),
      // openat2 hides its flags behind a pointer; refuse it whole, as an old kernel would.
      /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpenat2, 2, 0),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  return Install(filter, sizeof filter / sizeof filter[0]);
}

bool RefuseThreads() {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
#ifdef __NR_clone3
  constexpr uint32_t kClone3 = __NR_clone3;
#else
  constexpr uint32_t kClone3 = 435;
#endif
  // A clone3 jumps from 4 to 10. A clone loads its flags at 6 and ends at 9 only with
  // CLONE_THREAD, so a fork made through clone reaches 8 and passes.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      // clone3 hides its flags behind a pointer; refuse it whole, as an old kernel would.
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kClone3, 5, 0),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 2),
      /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLowHalf(0)),  // the flags
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
      /* 8 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  return Install(filter, sizeof filter / sizeof filter[0]);
}

bool RefuseLinksAndRenames() {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
  constexpr uint32_t kLink = __NR_link;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
  constexpr uint32_t kLink = UINT32_MAX;  // no link(2) there
#else
  return false;
#endif
  // Both link calls jump to 10. For renameat2 the fifth argument holds the flags: zero goes to 9,
  // anything else to 11. rename and renameat carry no flags and fall through to 9.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 5, 0),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, 4, 0),
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 2),
      // A plain rename, which replaces, stays: only one with flags is refused.
      /* 7 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLowHalf(4)),
      /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
      /* 9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
  };
  return Install(filter, sizeof filter / sizeof filter[0]);
}

// Count plus offset is where the read would end; X keeps the count while the accumulator loads the
// offset. With a limit of 4096, a read of 4096 bytes at 0 passes, and one at 1 gives 4097 and
// fails. The request decides, not the file's length, so a large count fails even on a short file.
// Only pread64 is looked at; read and mmap pass.
bool FailReadsPast(uint32_t offset) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // pread64(fd, buffer, count, offset): the low halves of count and offset, added. Files of the
  // tests are far below 4 GiB.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 1, 0),
      /* 5 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLowHalf(2)),
      /* 7 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),
      /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLowHalf(3)),
      /* 9 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
      /* 10 */ BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, offset, 1, 0),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
  };
  return Install(filter, sizeof filter / sizeof filter[0]);
}

}  // namespace torven::testing
