#!/usr/bin/env bash
# make demo: lays out the demo WAX file and palette in build/demo/ and starts torven on it.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=build/demo
mkdir -p "$demo"
rm -f "$demo"/*.PAC
build/bin/waxgen demo "$demo"
cd "$demo"
status=0
../bin/torven DEMO.WAX || status=$?
shopt -s nullglob
pacs=(*.PAC)
if [ ${#pacs[@]} -gt 0 ]; then
  echo
  echo "PAC files written in $demo: ${pacs[*]}"
  echo "Look at them:  build/bin/pacview --png sheet.png $demo/1.PAC   (then open sheet.png)"
  echo "Check them:    build/bin/pacview $demo/*.PAC"
fi
exit $status
