// The machine survey behind one small interface, so tests can hand the system check any machine.
#pragma once

namespace torven::syscheck {

class Detections {
 public:
  virtual ~Detections() = default;
  /// 86, 286, 386, 486 or 586.
  virtual int GetCpuClass() = 0;
  /// Card code 1 to 20, 0 when none.
  virtual int IdentifyVideoCard() = 0;
  /// Video memory of the identified adapter in kB, 0 when none.
  virtual int GetVideoMemory() = 0;
  /// Positive when a pointer is supported (its buttons), else 0.
  virtual int DetectMouse() = 0;
  /// Largest free extended-memory block in kB and free handles; both 0 without a driver.
  virtual void SurveyExtendedMemory(int& freeKb, int& handles) = 0;
  /// The processors this process may run on, at least 1.
  virtual int CountProcessors() = 0;
};

/// The survey of this machine: what our console, emulated adapter and pointer support provide.
class HostDetections final : public Detections {
 public:
  int GetCpuClass() override;
  int IdentifyVideoCard() override;
  int GetVideoMemory() override;
  int DetectMouse() override;
  void SurveyExtendedMemory(int& freeKb, int& handles) override;
  int CountProcessors() override;
};

}  // namespace torven::syscheck
