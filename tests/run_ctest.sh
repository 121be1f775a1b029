#!/usr/bin/env bash
# Usage: tests/run_ctest.sh PRESET BUILD_DIR
# Runs ctest with the preset, then names each test that was skipped with its reason, which ctest
# keeps in its log: the line after a GoogleTest "Skipped", else the test's last line of output.
# Ends with ctest's status.
set -uo pipefail
preset=$1
build=$2
mkdir -p "$build/Testing"
ctest --preset "$preset" | tee "$build/Testing/ctest-summary.txt"
status=${PIPESTATUS[0]}
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/Testing/ctest-summary.txt")
[ -n "$skipped" ] || exit "$status"
echo
echo "Why they were skipped:"
for name in $skipped; do
  reason=$(awk -v name="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Testing: " { inside = ($3 == name); output = 0; next }
    inside && /^Output:$/ { output = 1; getline; next }
    inside && /^<end of output>$/ { output = 0 }
    inside && output && after { reason = $0; after = 0; gtest = 1 }
    inside && output && /: Skipped$/ { after = 1 }
    inside && output && !gtest && NF { reason = $0 }
    END { print reason }' "$build/Testing/Temporary/LastTest.log")
  echo "  $name: ${reason:-(no reason given)}"
done
exit "$status"
