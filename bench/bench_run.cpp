// The whole-program measurements of `make bench`: conversion speed against copying its output
// with cp (on every processor and pinned to one), start-up time on the conversion's file and with
// the largest frame count, the read of a 1 GB file, peak memory, processor time while the browser
// waits, the conversion shown in a terminal (tmux) against output redirected, the browser's keys
// with its preview on and off, and how the time grows with frame count and size. A single run takes
// a few milliseconds, too short to time alone: every figure is taken over many whole runs in a row,
// several times over, and shown as its median with the spread of those samples beside the aim.
// Ratios are taken sample by sample between runs made in turn, so that a machine whose speed drifts
// moves both sides alike. Usage: bench_run BIN_DIR WORK_DIR [FIGURES], FIGURES the letters of
// the figures to take (all when left out); (a), (b) and (c) come together, (c) reading their runs.
#include <sched.h>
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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_inputs.h"
#include "bench_process.h"
#include "waxgen/wax_builder.h"

namespace {

namespace fs = std::filesystem;
using torven::bench::Run;
using torven::bench::Show;
using torven::bench::Spawn;
using torven::bench::Spread;
using torven::bench::SpreadOf;
using Clock = std::chrono::steady_clock;

constexpr int kConversionFrames = 6000;
// Each figure: kSamples samples, each over kRunsPerSample whole runs in a row (about 0.3 s or
// more of the program's time for a conversion).
constexpr int kSamples = 5;
constexpr int kRunsPerSample = 20;

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Builds a file in a child: a child's ru_maxrss counts the memory it was forked with, so this
// process stays as small as it starts.
void BuildInChild(const std::function<void()>& build) {
  if (const pid_t builder = fork(); builder == 0) {
    build();
    _exit(0);
  } else {
    waitpid(builder, nullptr, 0);
  }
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

// Between runs, not timed: the next conversion finds the names free again, and files removed
// this soon never reach the disk.
void RemovePacFiles(const fs::path& dir) {
  for (const fs::path& file : PacFiles(dir)) fs::remove(file);
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// A note for a figure whose samples lie far apart (the machine was busy): its verdict is less
// sure.
const char* Noise(const Spread& spread) {
  return spread.max - spread.min > 0.3 * spread.median ? "; samples far apart, less sure" : "";
}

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

struct Conversions {
  std::vector<double> convert, copy, ratio;  // per sample: seconds a run; sum / sum
  std::vector<double> maxRssMb;              // per sample: the largest run
  int worstStatus = 0;
  int pacFiles = 0;
  uintmax_t pacBytes = 0;
};

// Converts `wax` and copies the PAC files it made with cp, in turn, kRunsPerSample times a
// sample, each command started through `prefix` (empty, or taskset and its processor).
Conversions ConvertAgainstCopy(const fs::path& torven, const fs::path& work, const fs::path& wax,
                               const std::vector<std::string>& prefix) {
  auto with = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), prefix.begin(), prefix.end());
    return argv;
  };
  Conversions figures;
  const fs::path dir = FreshDir(work, "convert", wax);
  const fs::path copies = work / "copies";
  for (int sample = 0; sample < kSamples; ++sample) {
    double convertSum = 0, copySum = 0, rss = 0;
    for (int i = 0; i < kRunsPerSample; ++i) {
      const Run conversion = Spawn(with({torven.string(), "WORK.WAX"}), dir, "\033OP");
      convertSum += conversion.wallSeconds;
      rss = std::max(rss, conversion.maxRssMb);
      figures.worstStatus = std::max(figures.worstStatus, conversion.status);
      const std::vector<fs::path> pacFiles = PacFiles(dir);
      figures.pacFiles = static_cast<int>(pacFiles.size());
      figures.pacBytes = 0;
      for (const fs::path& file : pacFiles) figures.pacBytes += fs::file_size(file);
      fs::create_directories(copies);
      std::vector<std::string> cp = {"/bin/cp"};
      for (const fs::path& file : pacFiles) cp.push_back(file.string());
      cp.push_back(copies.string());
      copySum += Spawn(with(cp), work, "").wallSeconds;
      fs::remove_all(copies);
      RemovePacFiles(dir);
    }
    figures.convert.push_back(convertSum / kRunsPerSample);
    figures.copy.push_back(copySum / kRunsPerSample);
    figures.ratio.push_back(convertSum / copySum);
    figures.maxRssMb.push_back(rss);
  }
  return figures;
}

// The mean wall seconds of a run over kRunsPerSample runs of `argv` in `dir` with `input`, one a
// sample; `cpu` gets the mean processor seconds the same way, `maxRssMb` the largest run's memory.
std::vector<double> Repeated(const std::vector<std::string>& argv, const fs::path& dir,
                             const std::string& input, std::vector<double>* cpu = nullptr,
                             double* maxRssMb = nullptr) {
  std::vector<double> wall;
  for (int sample = 0; sample < kSamples; ++sample) {
    double wallSum = 0, cpuSum = 0;
    for (int i = 0; i < kRunsPerSample; ++i) {
      const Run run = Spawn(argv, dir, input);
      wallSum += run.wallSeconds;
      cpuSum += run.cpuSeconds;
      if (maxRssMb != nullptr) *maxRssMb = std::max(*maxRssMb, run.maxRssMb);
    }
    wall.push_back(wallSum / kRunsPerSample);
    if (cpu != nullptr) cpu->push_back(cpuSum / kRunsPerSample);
  }
  return wall;
}

bool Await(const std::function<bool()>& ready, double timeoutSeconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// (e), run in a tmux pane: conversions shown on the pane and redirected, and as many runs of
// each that quit at once (their start-up and end, to be taken off), one after the other in
// alternating order, timed by the shell itself. One line a sample: microseconds of conversions
// shown, redirected, runs that quit shown, redirected.
constexpr const char* kTerminalScript = R"(export LC_ALL=C
samples=$1 runs=$2 torven=$3 shownDir=$4 redirectedDir=$5 done=$6
took=0
run() {
  local start
  if [ "$1" = shown ]; then
    cd "$shownDir" && start=${EPOCHREALTIME/./}
    printf "$2" | "$torven" WORK.WAX 2>/dev/null
  else
    cd "$redirectedDir" && start=${EPOCHREALTIME/./}
    printf "$2" | "$torven" WORK.WAX >/dev/null 2>&1
  fi
  took=$((${EPOCHREALTIME/./} - start))
  rm -f ./*.PAC
}
declare -A convert quit
for ((s = 0; s < samples; ++s)); do
  convert=([shown]=0 [redirected]=0) quit=([shown]=0 [redirected]=0)
  for ((i = 0; i < runs; ++i)); do
    order="shown redirected"
    if ((i % 2)); then order="redirected shown"; fi
    for mode in $order; do run $mode '\033OP'; convert[$mode]=$((convert[$mode] + took)); done
    for mode in $order; do run $mode '\033'; quit[$mode]=$((quit[$mode] + took)); done
  done
  echo "${convert[shown]} ${convert[redirected]} ${quit[shown]} ${quit[redirected]}" >> "$done.part"
done
mv "$done.part" "$done"
)";

// (e): the conversion shown in an 80 x 25 tmux pane against output redirected.
void ConversionInTerminal(const fs::path& torven, const fs::path& work, const fs::path& wax) {
  const fs::path script = work / "terminal-runs.sh";
  {
    std::ofstream out(script);
    out << kTerminalScript;
  }
  const fs::path shownDir = FreshDir(work, "terminal-shown", wax);
  const fs::path redirectedDir = FreshDir(work, "terminal-redirected", wax);
  const fs::path done = work / "terminal-done";
  // The server's socket in the work folder, which goes with it.
  const std::string tmux = "tmux -S '" + (work / "tmux-terminal").string() + "' -f /dev/null ";
  const std::string session =
      "new-session -d -s bench -x 80 -y 25 \"bash '" + script.string() + "' " +
      std::to_string(kSamples) + " " + std::to_string(kRunsPerSample) + " '" + torven.string() +
      "' '" + shownDir.string() + "' '" + redirectedDir.string() + "' '" + done.string() + "'\"";
  const bool finished =
      std::system((tmux + session).c_str()) == 0 && Await([&] { return fs::exists(done); }, 600);
  // The server ends with its last session anyway; this only hurries it.
  [[maybe_unused]] const int killed = std::system((tmux + "kill-server 2>/dev/null").c_str());
  std::vector<double> shown, redirected, ratio, added, shownWhole, redirectedWhole;
  std::ifstream in(done);
  for (double convertShown = 0, convertRedirected = 0, quitShown = 0, quitRedirected = 0;
       in >> convertShown >> convertRedirected >> quitShown >> quitRedirected;) {
    const double perRun = 1e6 * kRunsPerSample;
    shown.push_back((convertShown - quitShown) / perRun);
    redirected.push_back((convertRedirected - quitRedirected) / perRun);
    ratio.push_back(shown.back() / redirected.back());
    added.push_back(shown.back() - redirected.back());
    shownWhole.push_back(convertShown / perRun);
    redirectedWhole.push_back(convertRedirected / perRun);
  }
  for (const char* name : {"terminal-shown", "terminal-redirected", "terminal-done"})
    fs::remove_all(work / name);
  if (!finished || ratio.size() != kSamples) {
    std::printf("\n(e) conversion in tmux: did not finish\n");
    return;
  }
  const Spread r = SpreadOf(ratio);
  std::printf(
      "\n(e) conversion in an 80 x 25 tmux pane against output redirected, each a whole run less\n"
      "    one that quits at once: %s against %s\n"
      "    (whole runs %s against %s)\n"
      "    shown / redirected, paired = %s, the terminal adding %s (aim <= 2 ms: %s%s)\n",
      Show(SpreadOf(shown), 1000, "ms").c_str(), Show(SpreadOf(redirected), 1000, "ms").c_str(),
      Show(SpreadOf(shownWhole), 1000, "ms").c_str(),
      Show(SpreadOf(redirectedWhole), 1000, "ms").c_str(), Show(r, 1, "", 2).c_str(),
      Show(SpreadOf(added), 1000, "ms").c_str(), Verdict(SpreadOf(added).median <= 0.002),
      Noise(r));
}

// (g), run in a 120 x 30 tmux pane (room for the browser's preview): the browser given 200 Up
// keys and ESC, and runs that quit at once, with the preview on and off in alternating order. One
// line a sample: microseconds of keys on, off, quits on, off. Then the processor time (user and
// system seconds) of a browser waiting 2 s with the preview drawn, and without it.
constexpr const char* kPreviewScript = R"(export LC_ALL=C.UTF-8
samples=$1 runs=$2 torven=$3 dir=$4 done=$5
cd "$dir" || exit 1
took=0
run() {
  local start=${EPOCHREALTIME/./}
  TORVEN_PREVIEW=$1 "$torven" WORK.WAX < "$2" 2>/dev/null
  took=$((${EPOCHREALTIME/./} - start))
}
declare -A keys quit
for ((s = 0; s < samples; ++s)); do
  keys=([on]=0 [off]=0) quit=([on]=0 [off]=0)
  for ((i = 0; i < runs; ++i)); do
    order="on off"
    if ((i % 2)); then order="off on"; fi
    for mode in $order; do run $mode up.keys; keys[$mode]=$((keys[$mode] + took)); done
    for mode in $order; do run $mode quit.keys; quit[$mode]=$((quit[$mode] + took)); done
  done
  echo "${keys[on]} ${keys[off]} ${quit[on]} ${quit[off]}" >> "$done.part"
done
TIMEFORMAT='%U %S'
for mode in on off; do
  { time (sleep 2 | TORVEN_PREVIEW=$mode "$torven" WORK.WAX 2>/dev/null); } 2>> "$done.idle"
done
mv "$done.part" "$done"
)";

// (g): the browser's keys in a 120 x 30 tmux pane with the preview on against off.
void PreviewInTerminal(const fs::path& torven, const fs::path& work, const fs::path& wax) {
  constexpr int kKeys = 200;
  const fs::path script = work / "preview-runs.sh";
  {
    std::ofstream out(script);
    out << kPreviewScript;
  }
  const fs::path dir = FreshDir(work, "preview", wax);
  {
    std::ofstream up(dir / "up.keys");
    for (int i = 0; i < kKeys; ++i) up << "\033[A";
    up << "\033";
    std::ofstream quit(dir / "quit.keys");
    quit << "\033";
  }
  const fs::path done = work / "preview-done";
  const std::string tmux = "tmux -S '" + (work / "tmux-preview").string() + "' -f /dev/null ";
  const std::string session = "new-session -d -s bench -x 120 -y 30 \"bash '" + script.string() +
                              "' " + std::to_string(kSamples) + " " +
                              std::to_string(kRunsPerSample) + " '" + torven.string() + "' '" +
                              dir.string() + "' '" + done.string() + "'\"";
  const bool finished =
      std::system((tmux + session).c_str()) == 0 && Await([&] { return fs::exists(done); }, 600);
  [[maybe_unused]] const int killed = std::system((tmux + "kill-server 2>/dev/null").c_str());
  std::vector<double> on, off, ratio;
  std::ifstream in(done);
  for (double keysOn = 0, keysOff = 0, quitOn = 0, quitOff = 0;
       in >> keysOn >> keysOff >> quitOn >> quitOff;) {
    const double perKey = 1e6 * kRunsPerSample * kKeys;
    on.push_back((keysOn - quitOn) / perKey);
    off.push_back((keysOff - quitOff) / perKey);
    ratio.push_back(on.back() / off.back());
  }
  std::ifstream idleIn(work / "preview-done.idle");
  double idleOn[2] = {}, idleOff[2] = {};
  idleIn >> idleOn[0] >> idleOn[1] >> idleOff[0] >> idleOff[1];
  for (const char* name : {"preview", "preview-done", "preview-done.idle", "preview-runs.sh"})
    fs::remove_all(work / name);
  if (!finished || ratio.size() != kSamples) {
    std::printf("\n(g) the preview in tmux: did not finish\n");
    return;
  }
  const Spread r = SpreadOf(ratio);
  const double idleAdded = (idleOn[0] + idleOn[1]) - (idleOff[0] + idleOff[1]);
  std::printf(
      "\n(g) the browser in a 120 x 30 tmux pane, %d Up keys in a row: a key to its screen\n"
      "    %s with the preview, %s without\n"
      "    on / off, paired = %s (aim <= 1.10: %s%s)\n"
      "    processor time waiting 2 s: %.0f ms with the preview drawn, %.0f ms without\n"
      "    (aim: the preview adds nothing while waiting, at most 10 ms: %s)\n",
      kKeys, Show(SpreadOf(on), 1e6, "us").c_str(), Show(SpreadOf(off), 1e6, "us").c_str(),
      Show(r, 1, "", 2).c_str(), Verdict(r.median <= 1.10), Noise(r),
      1000 * (idleOn[0] + idleOn[1]), 1000 * (idleOff[0] + idleOff[1]), Verdict(idleAdded < 0.010));
}

// (f): seconds a conversion for each input against the megabytes written, with the straight line
// fitted through the medians: linear when no median lies more than 10 % off the line.
void PrintScaling(const fs::path& torven, const fs::path& work, const char* what,
                  const std::vector<std::pair<int, int>>& inputs) {
  std::vector<fs::path> waxes;
  for (const std::pair<int, int>& input : inputs) {
    waxes.push_back(work /
                    ("SCALE-" + std::to_string(input.first) + "-" + std::to_string(input.second)));
    BuildInChild(
        [&] { WriteFile(waxes.back(), torven::bench::ConversionWax(input.first, input.second)); });
  }
  std::vector<fs::path> dirs;
  for (size_t i = 0; i < inputs.size(); ++i)
    dirs.push_back(FreshDir(work, "scale-" + std::to_string(i), waxes[i]));
  // Run by run in turn over the inputs, so that a change in the machine's speed meets them alike.
  std::vector<std::vector<double>> samples(inputs.size());
  std::vector<double> megabytes(inputs.size());
  for (int sample = 0; sample < kSamples; ++sample) {
    std::vector<double> sums(inputs.size());
    for (int run = 0; run < kRunsPerSample; ++run) {
      for (size_t i = 0; i < inputs.size(); ++i) {
        sums[i] += Spawn({torven.string(), "WORK.WAX"}, dirs[i], "\033OP").wallSeconds;
        uintmax_t bytes = 0;
        for (const fs::path& file : PacFiles(dirs[i])) bytes += fs::file_size(file);
        megabytes[i] = static_cast<double>(bytes) / 1e6;
        RemovePacFiles(dirs[i]);
      }
    }
    for (size_t i = 0; i < inputs.size(); ++i) samples[i].push_back(sums[i] / kRunsPerSample);
  }
  for (const fs::path& dir : dirs) fs::remove_all(dir);
  std::printf("    %s:\n", what);
  std::vector<double> seconds;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Spread spread = SpreadOf(samples[i]);
    seconds.push_back(spread.median);
    std::printf("      %d frames up to %d: %.1f MB in %s%s\n", inputs[i].first, inputs[i].second,
                megabytes[i], Show(spread, 1000, "ms").c_str(), Noise(spread));
    fs::remove(waxes[i]);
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
  std::printf("      %.2f ms per MB, %.1f ms fixed; worst median %.0f %% off the line (%s)\n",
              slope * 1000, (my - slope * mx) * 1000, worst * 100,
              worst <= 0.10 ? "linear" : "NOT LINEAR");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_run BIN_DIR WORK_DIR [FIGURES]\n");
    return 2;
  }
  const std::string figures = argc == 4 ? argv[3] : "abcdefgh";
  auto wanted = [&](std::string_view letters) {
    return figures.find_first_of(letters) != std::string::npos;
  };
  const fs::path bin = fs::absolute(argv[1]);
  const fs::path work = fs::absolute(argv[2]);
  const fs::path torven = bin / "torven";
  fs::create_directories(work);
  std::printf(
      "TORVEN whole-program figures (nproc %u). Each is shown as median [min .. max] of %d\n"
      "samples, a sample being the mean of %d whole runs in a row; ratios are taken sample by\n"
      "sample between runs made in turn.\n",
      std::thread::hardware_concurrency(), kSamples, kRunsPerSample);

  const fs::path conversionWax = work / "CONVERT.WAX";
  const fs::path largestWax = work / "LARGEST.WAX";
  BuildInChild([&] {
    WriteFile(conversionWax, torven::bench::ConversionWax(kConversionFrames));
    WriteFile(largestWax, torven::bench::LargestCountWax());
  });
  const Run floor = Spawn({"/bin/true"}, work, "");

  const fs::path startConversionDir = FreshDir(work, "start-conversion", conversionWax);

  if (wanted("abc")) {
    // (a) Conversion against copying its output, on every processor and on one.
    const std::string firstCpu = FirstProcessor();
    const Conversions all = ConvertAgainstCopy(torven, work, conversionWax, {});
    const Conversions one =
        ConvertAgainstCopy(torven, work, conversionWax, {"/usr/bin/taskset", "-c", firstCpu});
    const Spread allRatio = SpreadOf(all.ratio), oneRatio = SpreadOf(one.ratio);
    const Spread convert = SpreadOf(all.convert);
    std::printf(
        "\n(a) conversion of %d frames up to 99 x 99 (worst exit %d): %d PAC files, %.1f MB\n",
        kConversionFrames, all.worstStatus, all.pacFiles, static_cast<double>(all.pacBytes) / 1e6);
    std::printf("    a run %s (%.0f frames/s); cp of the same files %s\n",
                Show(convert, 1000, "ms").c_str(), kConversionFrames / convert.median,
                Show(SpreadOf(all.copy), 1000, "ms").c_str());
    std::printf("    conversion / cp, paired = %s (aim <= 0.5: %s%s)\n",
                Show(allRatio, 1, "", 2).c_str(), Verdict(allRatio.median <= 0.5), Noise(allRatio));
    std::printf("    on processor %s alone: %s against cp %s\n", firstCpu.c_str(),
                Show(SpreadOf(one.convert), 1000, "ms").c_str(),
                Show(SpreadOf(one.copy), 1000, "ms").c_str());
    std::printf("    conversion / cp, paired = %s (aim <= 1.2: %s%s)\n",
                Show(oneRatio, 1, "", 2).c_str(), Verdict(oneRatio.median <= 1.2), Noise(oneRatio));

    // (b) Start-up, the read of the WAX file included: the run to the first browser screen and out
    // again, on the conversion's file and with the largest frame count.
    const fs::path startDir = FreshDir(work, "start", largestWax);
    double startRss = 0;
    const Spread start =
        SpreadOf(Repeated({torven.string(), "WORK.WAX"}, startDir, "\033", nullptr, &startRss));
    const Spread startConversion =
        SpreadOf(Repeated({torven.string(), "WORK.WAX"}, startConversionDir, "\033"));
    std::printf(
        "\n(b) start-up to the browser and out: on the %.1f MB conversion file %s (aim <= 10 ms: "
        "%s%s),\n    with %d frames %s (aim <= 10 ms: %s%s)\n",
        static_cast<double>(fs::file_size(conversionWax)) / 1e6,
        Show(startConversion, 1000, "ms").c_str(), Verdict(startConversion.median <= 0.010),
        Noise(startConversion), torven::bench::kLargestFrameCount, Show(start, 1000, "ms").c_str(),
        Verdict(start.median <= 0.010), Noise(start));

    // (c) Peak memory of the largest inputs.
    const fs::path dir = FreshDir(work, "largest-convert", largestWax);
    const Run largestConversion = Spawn({torven.string(), "WORK.WAX"}, dir, "\033OP");
    const Spread conversionRss = SpreadOf(all.maxRssMb);
    // The WAX file is held in memory whole: the aim is its size and 16 MB more.
    const double conversionMb = static_cast<double>(fs::file_size(conversionWax)) / 1e6;
    const double largestMb = static_cast<double>(fs::file_size(largestWax)) / 1e6;
    const double overWax = std::max({conversionRss.max - conversionMb, startRss - largestMb,
                                     largestConversion.maxRssMb - largestMb});
    std::printf(
        "\n(c) peak memory (ru_maxrss): conversion %s, start-up with %d frames %.1f MB,\n"
        "    conversion of those %d frames (exit %d, %.2f s) %.1f MB; WAX files of %.1f and %.1f "
        "MB\n"
        "    (aim: the WAX file + 16 MB; at most %.1f MB over it: %s)\n",
        Show(conversionRss, 1, "MB").c_str(), torven::bench::kLargestFrameCount, startRss,
        torven::bench::kLargestFrameCount, largestConversion.status, largestConversion.wallSeconds,
        largestConversion.maxRssMb, conversionMb, largestMb, overWax, Verdict(overWax < 16));
    std::printf("    (a child that only runs /bin/true shows %.1f MB)\n", floor.maxRssMb);
    fs::remove_all(dir);
  }

  if (wanted("d")) {
    // (d) Processor time while the browser waits 2 s for a key that does not come, against a run
    // that quits at once.
    const fs::path idleDir = FreshDir(work, "idle", conversionWax);
    std::vector<double> quitCpu;
    Repeated({torven.string(), "WORK.WAX"}, idleDir, "\033", &quitCpu);
    std::vector<double> idleCpu;
    for (int i = 0; i < 3; ++i)
      idleCpu.push_back(Spawn({torven.string(), "WORK.WAX"}, idleDir, "", 2.0).cpuSeconds);
    const Spread idle = SpreadOf(idleCpu), quit = SpreadOf(quitCpu);
    std::printf(
        "\n(d) processor time of a browser waiting 2 s %s (3 runs), of one that quits at once %s\n"
        "    (aim: waiting adds nothing, at most 10 ms: %s)\n",
        Show(idle, 1000, "ms").c_str(), Show(quit, 1000, "ms").c_str(),
        Verdict(idle.median - quit.median < 0.010));
  }

  if (wanted("e")) {
    // (e) The conversion shown in tmux against output redirected.
    if (std::system("command -v tmux >/dev/null 2>&1") == 0) {
      ConversionInTerminal(torven, work, conversionWax);
    } else {
      std::printf("\n(e) tmux not installed: skipped\n");
    }
  }

  if (wanted("f")) {
    // (f) Time against what is converted: frame counts at the largest size, and frame sizes.
    std::printf("\n(f) scaling (a conversion's whole run):\n");
    PrintScaling(torven, work, "frame count", {{1000, 99}, {2000, 99}, {4000, 99}, {6399, 99}});
    PrintScaling(torven, work, "frame size", {{6000, 25}, {6000, 50}, {6000, 75}, {6000, 99}});
  }

  if (wanted("g")) {
    // (g) The browser's keys with the preview on and off.
    if (std::system("command -v tmux >/dev/null 2>&1") == 0) {
      PreviewInTerminal(torven, work, conversionWax);
    } else {
      std::printf("\n(g) tmux not installed: skipped\n");
    }
  }

  // (h) The read of a 1 GB WAX file: the conversion's file with a gigabyte after it, which the
  // walk never reaches, against the conversion's file alone, run by run in turn.
  if (wanted("h")) {
    const fs::path gigabyteWax = work / "GIGABYTE.WAX";
    BuildInChild([&] {
      std::vector<uint8_t> bytes = torven::bench::ConversionWax(kConversionFrames);
      std::ofstream out(gigabyteWax, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      bytes.assign(size_t{1} << 20, 0x5A);
      for (int megabyte = 0; megabyte < 1024; ++megabyte)
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    });
    const fs::path bigDir = FreshDir(work, "gigabyte", gigabyteWax);
    const double extraMb =
        static_cast<double>(fs::file_size(gigabyteWax) - fs::file_size(conversionWax)) / 1e6;
    std::vector<double> perMb;
    for (int sample = 0; sample < kSamples; ++sample) {
      double big = 0, small = 0;
      for (int i = 0; i < 2; ++i) {
        big += Spawn({torven.string(), "WORK.WAX"}, bigDir, "\033").wallSeconds;
        small += Spawn({torven.string(), "WORK.WAX"}, startConversionDir, "\033").wallSeconds;
      }
      perMb.push_back((big - small) / 2 / extraMb);
    }
    fs::remove_all(bigDir);
    fs::remove_all(startConversionDir);
    fs::remove(gigabyteWax);
    const Spread read = SpreadOf(perMb);
    std::printf(
        "\n(h) a 1 GB WAX file read at %s per MB over a small one's start-up (aim <= 0.1 ms: "
        "%s%s)\n",
        Show(read, 1000, "ms", 3).c_str(), Verdict(read.median <= 0.0001), Noise(read));
  }

  for (const char* name :
       {"convert", "copies", "start", "start-conversion", "idle", "terminal-runs.sh"})
    fs::remove_all(work / name);
  return 0;
}
