#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each on all cores and prints its executions and findings.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]   (BUILD_DIR as configured with TORVEN_FUZZ=ON)
# FUZZ_JOBS (default nproc) sets the processes per target, FUZZ_TARGETS picks targets.
# New inputs go to BUILD_DIR/fuzz-corpus/<target>, crashing ones to BUILD_DIR/fuzz-findings/<target>;
# a finding fails the run. Copy it to fuzz/regressions/<target>/ once it is fixed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
jobs="${FUZZ_JOBS:-$(nproc)}"
read -r -a targets <<<"${FUZZ_TARGETS:-wax_reading pac_reader console}"
declare -A max_len=([wax_reading]=36000 [pac_reader]=12000 [console]=4096)

echo "fuzzing ${#targets[@]} targets, ${seconds} s each, ${jobs} processes (nproc $(nproc))"
failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzz"
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-findings/$target.log"
  mkdir -p "$corpus" "$findings"
  if [ ! -x "$binary" ]; then
    echo "$target: $binary is missing"
    failed=1
    continue
  fi
  before=$(find "$findings" -type f | wc -l)
  (cd "$findings" && "$binary" -fork="$jobs" -max_total_time="$seconds" -timeout=10 \
    -max_len="${max_len[$target]}" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target") >"$log" 2>&1
  status=$?
  after=$(find "$findings" -type f | wc -l)
  # Fork mode reports "#<executions>: cov: ..." as it goes; the last one is the total.
  executions=$(grep -oE '^#[0-9]+:' "$log" | tail -1 | tr -d '#:')
  [ -n "$executions" ] || executions=$(grep -oE '^Done [0-9]+ runs' "$log" | tail -1 | cut -d' ' -f2)
  new=$((after - before))
  echo "$target: ${executions:-0} executions, $new findings (status $status; log $log)"
  if [ "$new" -gt 0 ] || [ "$status" -ne 0 ]; then
    find "$findings" -type f -newer "$binary" | sed 's/^/  finding: /'
    grep -m3 -E 'ERROR|broken:|runtime error' "$log" | sed 's/^/  /'
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "fuzzing: no findings" || echo "fuzzing: FINDINGS (see above)"
exit "$failed"
