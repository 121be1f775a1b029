#!/usr/bin/env bash
# make demo: lays out the demo WAX file and palette in build/demo/ and starts torven on it.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=build/demo
# waxgen never replaces a file, and torven takes the lowest free numbers: start afresh.
rm -f "$demo"/*.PAC "$demo"/DEMO.WAX "$demo"/RAREDEV.PAL "$demo"/sheet.png
build/bin/waxgen demo "$demo"
cd "$demo"
status=0
../bin/torven DEMO.WAX || status=$?
shopt -s nullglob
pacs=(*.PAC)
if [ ${#pacs[@]} -gt 0 ]; then
  echo
  echo "PAC files written in $demo: ${pacs[*]}"
  echo "Look at them:  build/bin/pacview --png $demo/sheet.png $demo/1.PAC"
  echo "               (then open $demo/sheet.png)"
  echo "Check them:    build/bin/pacview $demo/*.PAC"
fi
exit $status
