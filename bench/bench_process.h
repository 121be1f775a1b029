// Whole processes as the benchmark times them (bench_run): one run of a program, and the spread of
// a figure over its samples.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torven::bench {

struct Run {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double maxRssMb = 0;
};

/// Runs `argv` in `dir` with `input` on a pipe as standard input, kept open `holdSeconds` longer
/// before it is closed, standard output to `outputPath`, standard error to /dev/null.
Run Spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir,
          const std::string& input, double holdSeconds = 0,
          const std::filesystem::path& outputPath = "/dev/null");

/// A figure over its samples.
struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> samples);
/// "12.3 ms [12.0 .. 13.1]" for seconds shown in milliseconds (`scale` 1000, `unit` "ms").
std::string Show(const Spread& spread, double scale, const char* unit, int decimals = 1);

}  // namespace torven::bench
