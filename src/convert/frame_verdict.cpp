/*
 * Puts the acceptance test into words: failed conditions add reasons, and FrameVerdict reads an
 * empty string of reasons as acceptance.
 */
#include "convert/frame_verdict.h"

#include "convert/conversion.h"
#include "pac/pac_format.h"

namespace torven::convert {
namespace {

// Sizes from 0 to the square's side, both included, add nothing. SIZEX -1 with SIZEY 120 gives
// "SIZEX is negative, SIZEY is above 99", the comma going in only after an earlier reason.
void AddSizeReason(std::string& reasons, const char* name, int16_t size) {
  if (size >= 0 && size <= pac::kSquareSide) return;
  if (!reasons.empty()) reasons += ", ";
  reasons += std::string(name) +
             (size < 0 ? " is negative" : " is above " + std::to_string(pac::kSquareSide));
}

}  // namespace

std::string RejectionReasons(const wax::FMEREC& fme, const wax::CELLREC& cell) {
  std::string reasons;
  if (fme.FMEID1 > 0) reasons = "FMEID1 is positive";
  AddSizeReason(reasons, "SIZEX", cell.SIZEX);
  AddSizeReason(reasons, "SIZEY", cell.SIZEY);
  // The conversion's own test decides; the reasons only explain it.
  if (reasons.empty() && !AcceptFrame(fme, cell)) reasons = "rejected";
  return reasons;
}

std::string FrameVerdict(const wax::FMEREC& fme, const wax::CELLREC& cell) {
  const std::string reasons = RejectionReasons(fme, cell);
  return reasons.empty() ? "converts" : "rejects: " + reasons;
}

}  // namespace torven::convert
