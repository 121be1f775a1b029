// The text pacview prints about a PAC file: the table of its head, records and palette, and the
// one-line account of its first problem.
#pragma once

#include <string>
#include <string_view>

#include "pac/pac_reader.h"

namespace torven::pacview {

/// The table for the file `name`, one line per row, each ending in '\n'.
std::string FormatPacTable(std::string_view name, const pac::PacContents& contents);

/// Where and what: "record 3, byte 1234: slot is 5, expected 3" or "byte 0: ...".
std::string DescribeIssue(const pac::PacIssue& issue);

}  // namespace torven::pacview
