#!/usr/bin/env bash
# make bench: the whole-program figures (bench_run), then the micro-benchmarks of the hot paths.
# Usage: bench/run.sh [BUILD_DIR]   (default build; a Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target torven bench_run hot_paths_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_run" "$build/bin" "$work"
echo
echo "Hot paths (nproc $(nproc)):"
"$build/bench/hot_paths_bench" --benchmark_min_time=0.2
