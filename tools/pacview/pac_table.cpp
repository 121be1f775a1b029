/*
 * Turns what the reader found in a PAC file into text and prints nothing itself. FormatPacTable
 * puts the findings of a listed record into that record's check column and sorts the others into
 * three groups, each placed by the part of the file it concerns. DescribeIssue words one finding
 * with its place, both for those lines and for callers that report a single problem.
 */
#include "pacview/pac_table.h"

#include <cstdio>

namespace torven::pacview {

namespace {

// A row longer than 159 characters would be cut, so only numbers and short words go through here;
// the check text, which can be of any length, is appended by the caller.
std::string Row(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// Joins all findings of one record with "; ", marking the notes so that they can be told from
// faults.
std::string RecordCheck(const pac::PacContents& contents, int number) {
  std::string check;
  for (const pac::PacIssue& issue : contents.issues) {
    if (issue.recordNumber != number) continue;
    if (!check.empty()) check += "; ";
    if (issue.severity == pac::Severity::kNote) check += "note: ";
    check += issue.what;
  }
  return check.empty() ? "ok" : check;
}

// Record numbers count from 1, and 0 means no record. With 3 records read, a finding on record 4
// has no row and must be printed elsewhere.
bool HasRow(const pac::PacContents& contents, int number) {
  return number >= 1 && static_cast<size_t>(number) <= contents.records.size();
}

}  // namespace

std::string DescribeIssue(const pac::PacIssue& issue) {
  std::string where = "byte " + std::to_string(issue.byteOffset);
  if (issue.recordNumber > 0) where = "record " + std::to_string(issue.recordNumber) + ", " + where;
  return where + ": " + issue.what;
}

std::string FormatPacTable(std::string_view name, const pac::PacContents& contents) {
  // Findings without a row of their own go where they happen: the head's before the records, a
  // broken record's after them, the palette's after its line.
  auto rowless = [&contents](auto where) {
    std::string lines;
    for (const pac::PacIssue& issue : contents.issues)
      if (!HasRow(contents, issue.recordNumber) && where(issue))
        lines += "  unsound: " + DescribeIssue(issue) + "\n";
    return lines;
  };
  auto inHead = [](const pac::PacIssue& i) {
    return i.recordNumber == 0 && i.byteOffset < pac::layout::kHeadBytes;
  };
  auto inRecords = [](const pac::PacIssue& i) { return i.recordNumber > 0; };
  auto fromPalette = [&](const pac::PacIssue& i) { return !inHead(i) && !inRecords(i); };

  std::string out = std::string(name) + "\n";
  out += "  identification text " + pac::QuotedText(contents.idText) + "\n";
  out += "  records (N)         " + std::to_string(contents.recordCount) + "\n";
  out += rowless(inHead);
  if (!contents.records.empty())
    out += "  slot  width height  topRow bottomRow leftCol rightCol       W  check\n";
  for (size_t i = 0; i < contents.records.size(); ++i) {
    const pac::PacFrameRecord& r = contents.records[i];
    // The index counts from 0 and the findings' record numbers from 1.
    const std::string check = RecordCheck(contents, static_cast<int>(i + 1));
    const pac::PacPlacement& p = r.placement;
    // A record whose size is not known shows "-" rather than a number that was never read.
    const std::string width = r.hasSize ? std::to_string(r.block.width) : "-";
    const std::string height = r.hasSize ? std::to_string(r.block.height) : "-";
    out += Row("  %4d %6s %6s  %6d %9d %7d %8d %7d  ", r.slot, width.c_str(), height.c_str(),
               p.topRow, p.bottomRow, p.leftCol, p.rightCol, r.blockLastWord) +
           check + "\n";
  }
  out += rowless(inRecords);
  if (!contents.palette.empty()) {
    // The result is unsigned, so this relies on the palette lying wholly inside the file. It is 0
    // when the palette ends the file.
    const size_t after = contents.fileBytes - contents.paletteOffset - pac::layout::kPaletteBytes;
    out += "  palette             " + std::to_string(pac::layout::kPaletteBytes) +
           " bytes at byte " + std::to_string(contents.paletteOffset) + ", after the records, " +
           (after == 0 ? std::string("nothing after it")
                       : "then " + std::to_string(after) + " more bytes") +
           "\n";
  }
  out += rowless(fromPalette);
  return out;
}

}  // namespace torven::pacview
