/*
 * Surveys the machine through Detections, tests the figures against fixed minimums and prints the
 * outcome on the console. The figures are first narrowed to the survey's own fields, so the tests
 * see exactly the values the caller receives. A failed requirement does not stop the others from
 * being tested, and an empty result means the machine was refused.
 */
#include "syscheck/system_check.h"

#include <algorithm>

#include "base/numbers.h"

namespace torven::syscheck {
namespace {

// The keyboard buffer holds at most this many keys typed ahead.
constexpr int kPendingKeyReads = 34;
constexpr int kLastCardCode = 20;

SystemSurvey Survey(Detections& detections) {
  SystemSurvey survey;
  survey.cpuClass = Saturate16(detections.GetCpuClass());
  const int card = detections.IdentifyVideoCard();
  // A code outside the range, such as 21, becomes 0 and so fails the video card test.
  survey.videoCard = Saturate16(card >= 1 && card <= kLastCardCode ? card : 0);
  survey.videoMemoryKb = SaturateU16(detections.GetVideoMemory());
  survey.mouseButtons = Saturate16(detections.DetectMouse());
  int freeKb = 0;
  int handles = 0;
  detections.SurveyExtendedMemory(freeKb, handles);
  survey.xmsFreeKb = SaturateU16(freeKb);
  survey.xmsHandles = Saturate16(handles);
  // A count of 0 or below becomes 1.
  survey.processorCount = std::max(detections.CountProcessors(), 1);
  return survey;
}

}  // namespace

std::optional<SystemSurvey> CheckSystemRequirements(display::Console& console,
                                                    display::Display& keys,
                                                    Detections& detections) {
  console.ClearScreen();
  // Scripted input is the run's whole input, so only keys typed ahead are thrown away.
  if (keys.KeysAreTyped()) {
    for (int i = 0; i < kPendingKeyReads; ++i) keys.ReadKey();
  }

  const SystemSurvey survey = Survey(detections);

  // The order here is the order of the printed lines. Both memory limits are exclusive: 1024 kB of
  // extended memory fails and 1025 passes, just as 512 kB of video memory fails and 513 passes.
  const struct {
    bool failed;
    const char* line;
  } requirements[] = {
      {survey.cpuClass < 386, "Need 386 or better"},
      {survey.mouseButtons < 1, "Need mouse loaded to run"},
      {survey.videoCard < 1, "Can't ID Videocard"},
      {survey.xmsFreeKb <= 1024, "Need 1024k SIMM or onboard ram memory to run"},
      {survey.xmsHandles < 2, "Need 2 xms handles. Reconfigure in Config.sys"},
      {survey.videoMemoryKb <= 512, "Need 1meg video memory to run"},
  };
  bool met = true;
  for (const auto& requirement : requirements) {
    if (!requirement.failed) continue;
    console.PrintText(requirement.line, display::LineEnd::kEnd);
    met = false;
  }

  if (met) {
    console.PrintText("Program is now starting", display::LineEnd::kEnd);
    return survey;
  }
  console.PrintText(kRefusedLine, display::LineEnd::kEnd);
  console.PrintText("If all requirements have been met but this prog still will",
                    display::LineEnd::kEnd);
  console.PrintText("not run, send in DRAVIK.LOG for evaluation. Sorry", display::LineEnd::kEnd);
  return std::nullopt;
}

}  // namespace torven::syscheck
