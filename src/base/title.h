// The program's title line, shown by the start-up screen, the browser and the exit summary.
#pragma once

#include <string_view>

namespace torven {

inline constexpr std::string_view kTitle = "TORVEN Varnu 95";

}  // namespace torven
