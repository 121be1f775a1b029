#include "syscheck/detections.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace torven::syscheck {
namespace {

// What our own layers report: the console, the emulated adapter and the pointer support.
constexpr int kPentiumClass = 586;
constexpr int kVesaSuperVga = 16;  // the built-in screen is a VESA-compatible SuperVGA
constexpr int kEmulatedVideoKb = 1024;
constexpr int kPointerButtons = 2;  // the console layer's pointer support
constexpr int kFreeHandles = 32;
constexpr int64_t kLargestReportableKb = 65535;

}  // namespace

int HostDetections::GetCpuClass() {
#if defined(__i386__)
  // A 32-bit x86 build may still run on an older processor; the cpuid family tells.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 386;  // no cpuid: a 386 or early 486
  const unsigned family = (eax >> 8) & 0xF;
  if (family <= 4) return 486;
#endif
  return kPentiumClass;
}

int HostDetections::IdentifyVideoCard() {
  return kVesaSuperVga;
}

int HostDetections::GetVideoMemory() {
  return kEmulatedVideoKb;
}

int HostDetections::DetectMouse() {
  return kPointerButtons;
}

void HostDetections::SurveyExtendedMemory(int& freeKb, int& handles) {
  // The machine's available memory stands in for the largest free block; the survey field is 16
  // bits wide, so it holds at most 65535 kB.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  int64_t kb = 0;
  if (pages > 0 && pageBytes > 0) {
    kb = static_cast<int64_t>(pages) * (static_cast<int64_t>(pageBytes) / 1024);
  }
  freeKb = static_cast<int>(std::min(kb, kLargestReportableKb));
  handles = kFreeHandles;
}

int HostDetections::CountProcessors() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::max(CPU_COUNT(&cpus), 1);
}

}  // namespace torven::syscheck
