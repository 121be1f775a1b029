/*
 * Sorts the names in a directory into given inputs, numbered PAC files and leftovers, then checks
 * the numbering and runs pacview once over all the PAC files. Findings are appended to one text as
 * they come up, so an empty result means that no step found anything. Names in `inputs` are left
 * out of every step, even when they look like PAC files.
 */
#include "pac_checks.h"

#include <algorithm>
#include <vector>

#include "support/child_process.h"

namespace torven::testing {

int PacNumber(std::string_view name) {
  constexpr std::string_view kExtension = ".PAC";
  // A bare ".PAC" stops here, so `digits` has a first character to look at.
  if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) return 0;
  std::string_view digits = name.substr(0, name.size() - kExtension.size());
  // Three digits at most keep the result within 1 to 999; refusing a leading zero turns away
  // "0.PAC" and "07.PAC".
  if (digits.size() > 3 || digits[0] == '0') return 0;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string CheckOnlyWholePacFiles(const ScratchDir& dir, const std::set<std::string>& inputs,
                                   bool numbersFromOne) {
  return CheckOnlyWholePacFiles(dir.path(), inputs, numbersFromOne);
}

std::string CheckOnlyWholePacFiles(const std::filesystem::path& dir,
                                   const std::set<std::string>& inputs, bool numbersFromOne) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string problems;
  std::vector<std::string> pacFiles;
  std::vector<int> numbers;
  for (const std::string& name : names) {
    if (inputs.count(name) != 0) continue;
    if (int number = PacNumber(name); number > 0) {
      pacFiles.push_back(name);
      numbers.push_back(number);
    } else {
      problems += " left " + name + ";";
    }
  }
  // The names came in text order, where 10.PAC stands before 2.PAC.
  std::sort(numbers.begin(), numbers.end());
  // Numbers 1, 2, 4 stop at i = 2, where 4 is not 3; later gaps go unreported.
  for (size_t i = 0; numbersFromOne && i < numbers.size(); ++i) {
    if (numbers[i] != static_cast<int>(i + 1)) {
      problems += " PAC numbers have a gap before " + std::to_string(numbers[i]) + ";";
      break;
    }
  }
  if (!pacFiles.empty()) {
    Child pacview(ProgramPath("pacview"), pacFiles, dir, "");
    ChildResult check = pacview.Wait(30);
    if (check.exitStatus != 0) {
      problems += " pacview exit " + std::to_string(check.exitStatus) + ": " +
                  check.standardOutput.substr(0, 400) + check.standardError.substr(0, 400) + ";";
    }
  }
  return problems;
}

}  // namespace torven::testing
