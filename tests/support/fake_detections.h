// A machine survey for tests: answers as it is told, by default a machine that passes the system
// check.
#pragma once

#include "syscheck/detections.h"

namespace torven::testing {

class FakeDetections final : public syscheck::Detections {
 public:
  int GetCpuClass() override { return cpuClass; }
  int IdentifyVideoCard() override { return videoCard; }
  int GetVideoMemory() override { return videoMemoryKb; }
  int DetectMouse() override { return mouseButtons; }
  void SurveyExtendedMemory(int& freeKb, int& handles) override {
    freeKb = xmsFreeKb;
    handles = xmsHandles;
  }
  int CountProcessors() override { return processorCount; }

  int cpuClass = 586;
  int videoCard = 16;
  int videoMemoryKb = 1024;
  int mouseButtons = 2;
  int xmsFreeKb = 4096;
  int xmsHandles = 32;
  int processorCount = 4;
};

}  // namespace torven::testing
