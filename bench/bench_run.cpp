// The whole-program measurements of `make bench`: conversion speed against copying its output
// (paired run by run, on every processor and pinned to one), start-up time with the largest frame
// count, peak memory, processor time while the browser waits, the conversion shown in a terminal
// (tmux) against output redirected, and how the time grows with frame count and size. Figures are
// printed, not judged; each is shown beside its aim.
// Usage: bench_run BIN_DIR WORK_DIR
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_inputs.h"
#include "waxgen/wax_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConversionFrames = 6000;
constexpr int kRepeats = 5;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Run {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double maxRssMb = 0;
};

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Runs `argv` in `dir` with `input` on a pipe as standard input, kept open `holdSeconds` longer
// before it is closed, standard output to `outputPath` (or /dev/null).
Run Spawn(const std::vector<std::string>& argv, const fs::path& dir, const std::string& input,
          double holdSeconds = 0, const fs::path& outputPath = "/dev/null") {
  int in[2];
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
  run.wallSeconds = Seconds(Clock::now() - start);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A fresh directory holding `wax` (as WORK.WAX, linked) and the palette.
fs::path FreshDir(const fs::path& work, const std::string& name, const fs::path& wax) {
  fs::path dir = work / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(wax, dir / "WORK.WAX");
  WriteFile(dir / "RAREDEV.PAL", torven::waxgen::DemoPalette());
  return dir;
}

std::vector<fs::path> PacFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".PAC") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { Command("kill-server 2>/dev/null"); }
  int Command(const std::string& arguments) const {
    return std::system(("tmux -L " + socket_ + " -f /dev/null " + arguments).c_str());
  }
  bool ScreenHas(const std::string& text) const {
    std::string command = "tmux -L " + socket_ + " capture-pane -p -t bench 2>/dev/null";
    std::string screen;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) screen.append(buffer, n);
      pclose(pipe);
    }
    return screen.find(text) != std::string::npos;
  }

 private:
  std::string socket_;
};

bool Await(const std::function<bool()>& ready, double timeoutSeconds) {
  const Clock::time_point deadline =
      Clock::now() +
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The conversion inside an 80 x 25 tmux pane: seconds from F1 to the program's end, or -1.
double ConversionInTmux(const fs::path& torven, const fs::path& work, const fs::path& wax) {
  fs::path dir = FreshDir(work, "tmux", wax);
  fs::path done = work / "tmux-done";
  fs::remove(done);
  Tmux tmux("torven-bench-" + std::to_string(getpid()));
  const std::string script = "cd '" + dir.string() + "' && '" + torven.string() +
                             "' WORK.WAX; echo $? > '" + done.string() + "'; sleep 30";
  if (tmux.Command("new-session -d -s bench -x 80 -y 25 \"" + script + "\"") != 0) return -1;
  if (!Await([&] { return tmux.ScreenHas("F1 = WAX to PAC"); }, 20)) return -1;
  // The clock starts once the key is delivered: the tmux client's own start-up is not the
  // program's time.
  tmux.Command("send-keys -t bench F1");
  const Clock::time_point start = Clock::now();
  if (!Await([&] { return fs::exists(done) && fs::file_size(done) > 0; }, 300)) return -1;
  return Seconds(Clock::now() - start);
}

struct ConversionFigures {
  double convert = 0;  // median whole-run seconds
  double copy = 0;     // median seconds of cp of the same files
  double ratio = 0;    // median of the paired ratios
  int status = -1;
  int pacFiles = 0;
  uintmax_t pacBytes = 0;
  Run lastRun;
};

// The first processor this process may run on, for runs pinned to one.
std::string FirstProcessor() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &cpus)) return std::to_string(cpu);
    }
  }
  return "0";
}

// Converts `wax` and copies the PAC files it made with cp, in turn, kRepeats times, each command
// started through `prefix` (empty, or taskset and its processor).
ConversionFigures ConvertAgainstCopy(const fs::path& torven, const fs::path& work,
                                     const fs::path& wax, const std::vector<std::string>& prefix,
                                     int repeats = kRepeats) {
  auto with = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), prefix.begin(), prefix.end());
    return argv;
  };
  ConversionFigures figures;
  std::vector<double> convertTimes, copyTimes, ratios;
  for (int i = 0; i < repeats; ++i) {
    fs::path dir = FreshDir(work, "convert", wax);
    figures.lastRun = Spawn(with({torven.string(), "WORK.WAX"}), dir, "\033OP");
    const std::vector<fs::path> pacFiles = PacFiles(dir);
    fs::path copies = work / "copies";
    fs::remove_all(copies);
    fs::create_directories(copies);
    std::vector<std::string> cp = {"/bin/cp"};
    for (const fs::path& file : pacFiles) cp.push_back(file.string());
    cp.push_back(copies.string());
    const Run copy = Spawn(with(cp), work, "");
    convertTimes.push_back(figures.lastRun.wallSeconds);
    copyTimes.push_back(copy.wallSeconds);
    ratios.push_back(figures.lastRun.wallSeconds / copy.wallSeconds);
    figures.pacFiles = static_cast<int>(pacFiles.size());
    figures.pacBytes = 0;
    for (const fs::path& file : pacFiles) figures.pacBytes += fs::file_size(file);
  }
  figures.status = figures.lastRun.status;
  figures.convert = Median(convertTimes);
  figures.copy = Median(copyTimes);
  figures.ratio = Median(ratios);
  return figures;
}

// Whole-run seconds for each input against the megabytes written, with the straight line fitted
// through them: linear when no run lies more than 10 % off the line.
void PrintScaling(const fs::path& torven, const fs::path& work, const char* what,
                  const std::vector<std::pair<int, int>>& inputs) {
  std::vector<double> megabytes, seconds;
  std::printf("    %s:", what);
  for (auto [frames, maxSize] : inputs) {
    const fs::path wax = work / ("SCALE-" + std::to_string(frames) + "-" + std::to_string(maxSize));
    if (const pid_t builder = fork(); builder == 0) {
      WriteFile(wax, torven::bench::ConversionWax(frames, maxSize));
      _exit(0);
    } else {
      waitpid(builder, nullptr, 0);
    }
    const ConversionFigures figures = ConvertAgainstCopy(torven, work, wax, {}, 3);
    megabytes.push_back(static_cast<double>(figures.pacBytes) / 1e6);
    seconds.push_back(figures.convert);
    std::printf(" %d frames up to %d: %.1f MB in %.1f ms;", frames, maxSize, megabytes.back(),
                seconds.back() * 1000);
    fs::remove(wax);
  }
  const auto n = static_cast<double>(seconds.size());
  double mx = 0, my = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    mx += megabytes[i] / n;
    my += seconds[i] / n;
  }
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    sxy += (megabytes[i] - mx) * (seconds[i] - my);
    sxx += (megabytes[i] - mx) * (megabytes[i] - mx);
  }
  const double slope = sxx > 0 ? sxy / sxx : 0;
  double worst = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    const double line = my + slope * (megabytes[i] - mx);
    worst = std::max(worst, std::abs(seconds[i] - line) / seconds[i]);
  }
  std::printf("\n      %.2f ms per MB, %.1f ms fixed; worst run %.0f %% off the line (%s)\n",
              slope * 1000, (my - slope * mx) * 1000, worst * 100,
              worst <= 0.10 ? "linear" : "NOT LINEAR");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_run BIN_DIR WORK_DIR\n");
    return 2;
  }
  const fs::path bin = fs::absolute(argv[1]);
  const fs::path work = fs::absolute(argv[2]);
  const fs::path torven = bin / "torven";
  fs::create_directories(work);
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("TORVEN whole-program figures (nproc %u; median of %d runs where repeated)\n", cores,
              kRepeats);

  const fs::path conversionWax = work / "CONVERT.WAX";
  const fs::path largestWax = work / "LARGEST.WAX";
  // A child builds the inputs: a child's ru_maxrss counts the memory it was forked with, so this
  // process stays as small as it starts.
  if (const pid_t builder = fork(); builder == 0) {
    WriteFile(conversionWax, torven::bench::ConversionWax(kConversionFrames));
    WriteFile(largestWax, torven::bench::LargestCountWax());
    _exit(0);
  } else {
    waitpid(builder, nullptr, 0);
  }
  const Run floor = Spawn({"/bin/true"}, work, "");

  // (a) Conversion against copying its output, paired run by run, on every processor and on one.
  const std::string firstCpu = FirstProcessor();
  ConversionFigures all = ConvertAgainstCopy(torven, work, conversionWax, {});
  ConversionFigures one =
      ConvertAgainstCopy(torven, work, conversionWax, {"/usr/bin/taskset", "-c", firstCpu});
  const double megabytes = static_cast<double>(all.pacBytes) / 1e6;
  std::printf("\n(a) conversion of %d frames up to 99 x 99 (exit %d): %d PAC files, %.1f MB\n",
              kConversionFrames, all.status, all.pacFiles, megabytes);
  std::printf("    whole run %.3f s (%.0f frames/s); cp of the same files %.3f s\n", all.convert,
              kConversionFrames / all.convert, all.copy);
  std::printf("    conversion / copy, paired = %.2f (aim <= 1.2: %s)\n", all.ratio,
              Verdict(all.ratio <= 1.2));
  std::printf("    on processor %s alone: %.3f s against cp %.3f s = %.2f (aim <= 2.5: %s)\n",
              firstCpu.c_str(), one.convert, one.copy, one.ratio, Verdict(one.ratio <= 2.5));
  const std::vector<Run> startRuns = [&] {
    std::vector<Run> runs;
    for (int i = 0; i < kRepeats; ++i) {
      fs::path dir = FreshDir(work, "convert", conversionWax);
      runs.push_back(Spawn({torven.string(), "WORK.WAX"}, dir, "\033"));
    }
    return runs;
  }();
  std::vector<double> startTimes;
  for (const Run& run : startRuns) startTimes.push_back(run.wallSeconds);
  const double conversionOnly = all.convert - Median(startTimes);
  const Run& lastConversion = all.lastRun;

  // (b) Start-up with the largest frame count: the run to the first browser screen and out again.
  std::vector<double> largestStarts;
  Run largestStart;
  for (int i = 0; i < kRepeats; ++i) {
    fs::path dir = FreshDir(work, "start", largestWax);
    largestStart = Spawn({torven.string(), "WORK.WAX"}, dir, "\033", 0, work / "start-screen.txt");
    largestStarts.push_back(largestStart.wallSeconds);
  }
  const double start = Median(largestStarts);
  std::printf(
      "\n(b) start-up with %d frames (exit %d): %.1f ms to the browser and out (aim < 10 ms: %s)\n",
      torven::bench::kLargestFrameCount, largestStart.status, start * 1000, Verdict(start < 0.010));

  // (c) Peak memory of the largest inputs.
  fs::path dir = FreshDir(work, "largest-convert", largestWax);
  Run largestConversion = Spawn({torven.string(), "WORK.WAX"}, dir, "\033OP");
  // The WAX file is held in memory whole: the aim is its size and 16 MB more.
  const double conversionMb = static_cast<double>(fs::file_size(conversionWax)) / 1e6;
  const double largestMb = static_cast<double>(fs::file_size(largestWax)) / 1e6;
  const double overWax =
      std::max({lastConversion.maxRssMb - conversionMb, largestStart.maxRssMb - largestMb,
                largestConversion.maxRssMb - largestMb});
  std::printf(
      "\n(c) peak memory (ru_maxrss): conversion %.1f MB, start-up with %d frames %.1f MB,\n"
      "    conversion of those %d frames (exit %d, %.2f s) %.1f MB; WAX files of %.1f and %.1f MB\n"
      "    (aim: the WAX file + 16 MB; at most %.1f MB over it: %s)\n",
      lastConversion.maxRssMb, torven::bench::kLargestFrameCount, largestStart.maxRssMb,
      torven::bench::kLargestFrameCount, largestConversion.status, largestConversion.wallSeconds,
      largestConversion.maxRssMb, conversionMb, largestMb, overWax, Verdict(overWax < 16));
  std::printf("    (a child that only runs /bin/true shows %.1f MB)\n", floor.maxRssMb);
  fs::remove_all(dir);

  // (d) Processor time while the browser waits 2 s for a key that does not come.
  dir = FreshDir(work, "idle", conversionWax);
  Run idle = Spawn({torven.string(), "WORK.WAX"}, dir, "", 2.0);
  std::printf(
      "\n(d) browser waiting 2 s (exit %d): %.3f s of processor time, start-up included (aim 0: "
      "%s)\n",
      idle.status, idle.cpuSeconds, Verdict(idle.cpuSeconds < Median(startTimes) + 0.01));

  // (e) The conversion shown in tmux against output redirected.
  if (std::system("command -v tmux >/dev/null 2>&1") == 0) {
    std::vector<double> inTmux;
    for (int i = 0; i < kRepeats; ++i) {
      inTmux.push_back(ConversionInTmux(torven, work, conversionWax));
    }
    const double shown = Median(inTmux);
    if (shown < 0) {
      std::printf("\n(e) conversion in tmux: did not finish\n");
    } else {
      const double ratio = shown / conversionOnly;
      std::printf(
          "\n(e) conversion in an 80 x 25 tmux pane %.3f s against %.3f s redirected: %+.0f %% "
          "(aim within 10 %%: %s)\n",
          shown, conversionOnly, (ratio - 1) * 100, Verdict(ratio <= 1.10));
    }
  } else {
    std::printf("\n(e) tmux not installed: skipped\n");
  }
  fs::remove_all(work / "tmux");

  // (f) Time against what is converted: frame counts at the largest size, and frame sizes.
  std::printf("\n(f) scaling (whole runs, medians of 3):\n");
  PrintScaling(torven, work, "frame count", {{1000, 99}, {2000, 99}, {4000, 99}, {6399, 99}});
  PrintScaling(torven, work, "frame size", {{6000, 25}, {6000, 50}, {6000, 75}, {6000, 99}});
  fs::remove_all(work / "convert");
  fs::remove_all(work / "copies");
  return 0;
}
