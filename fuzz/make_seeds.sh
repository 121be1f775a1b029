#!/usr/bin/env bash
# Regenerates the committed seed corpus in fuzz/corpus/ from the project's generator.
# Usage: fuzz/make_seeds.sh [BUILD_DIR]   (a normal build holding bin/ and tests/fuzz_seeds; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
corpus="$root/fuzz/corpus"
cmake --build "$build" --target fuzz_seeds torven waxgen pacview >/dev/null

rm -rf "$corpus"
mkdir -p "$corpus/pac_reader"
"$build/tests/fuzz_seeds" "$corpus"

# PAC seeds are what the program itself writes: a few small generated files, converted.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for generate in "3 6 1" "5 9 2" "1 1 3" "2 30 4"; do
  set -- $generate
  dir="$work/$3"
  mkdir -p "$dir"
  "$build/bin/waxgen" generate "$1" "$2" "$3" "$dir/SEED.WAX"
  "$build/bin/waxgen" palette "$dir/RAREDEV.PAL"
  (cd "$dir" && printf '\033OP' | "$build/bin/torven" SEED.WAX >/dev/null) || true
  for pac in "$dir"/*.PAC; do
    [ -e "$pac" ] && cp "$pac" "$corpus/pac_reader/generated-$3-$(basename "$pac" .PAC)"
  done
done
# Damaged forms of one of them: cut short, and with the record count out of range.
first="$corpus/pac_reader/generated-1-1"
if [ -e "$first" ]; then
  head -c 100 "$first" >"$corpus/pac_reader/truncated"
  head -c 18 "$first" >"$corpus/pac_reader/head-only"
  { head -c 17 "$first"; printf '\041\000'; tail -c +20 "$first"; } >"$corpus/pac_reader/count-33"
  { head -c 17 "$first"; printf '\377\377'; tail -c +20 "$first"; } >"$corpus/pac_reader/count-negative"
fi
printf 'TORVEN  Varnu 95' >"$corpus/pac_reader/id-only"
: >"$corpus/pac_reader/empty"
echo "seeds: $(find "$corpus" -type f | wc -l) files, $(du -sk "$corpus" | cut -f1) kB"
