/*
 * Runs a program as a child process, measures it from fork to exit, and turns repeated
 * measurements into printable figures. Spawn feeds the child through a pipe and collects its exit
 * status and resource use into a Run; callers gather such numbers, reduce them with SpreadOf and
 * print them with Show.
 */
#include "bench_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace torven::bench {

Run Spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir,
          const std::string& input, double holdSeconds, const std::filesystem::path& outputPath) {
  using Clock = std::chrono::steady_clock;
  int in[2];
  // Close-on-exec drops the child's own copy of the write end; with that open, the program would
  // never see its input end. The dup2 copies stay open.
  if (pipe2(in, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> strings = argv;
  std::vector<char*> args;
  for (std::string& s : strings) args.push_back(s.data());
  args.push_back(nullptr);
  const std::string where = dir.string();
  const std::string output = outputPath.string();

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    // Opened before chdir, so a relative output path is resolved against the caller's directory.
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    dup2(null, 2);
    if (chdir(where.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) std::perror("write");
  if (holdSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds));
  close(in[1]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Death by a signal is reported as a shell does: signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
  return run;
}

Spread SpreadOf(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  // An even count takes the upper middle sample: of four, the one at index 2.
  return {samples.front(), samples[samples.size() / 2], samples.back()};
}

std::string Show(const Spread& spread, double scale, const char* unit, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f%s%s [%.*f .. %.*f]", decimals, spread.median * scale,
                *unit ? " " : "", unit, decimals, spread.min * scale, decimals, spread.max * scale);
  return text;
}

}  // namespace torven::bench
