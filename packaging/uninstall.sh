#!/usr/bin/env bash
# Usage: packaging/uninstall.sh BUILD_DIR PREFIX, with DESTDIR in the environment as for install.
# Removes what `cmake --install BUILD_DIR --prefix PREFIX` puts under DESTDIR: the same install is
# made into a scratch folder to learn its files, and each of them is removed from DESTDIR/PREFIX,
# nothing else. Of the folders only the project's own (share/doc/torven) go, once empty: bin,
# share/man and the like hold other programs' files too.
set -euo pipefail
build=$1
prefix=$2
case $prefix in
  /*) ;;
  *)
    echo "uninstall: PREFIX must be an absolute path, not '$prefix'" >&2
    exit 2
    ;;
esac
stage=$(mktemp -d "${TMPDIR:-/tmp}/torven-uninstall-XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=${DESTDIR:-}$prefix
cd "$stage$prefix"
find . ! -type d | sort | while IFS= read -r file; do
  target=$root/${file#./}
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "-- Removed: $target"
  fi
done
find . -depth -type d \( -name torven -o -path '*/torven/*' \) | while IFS= read -r folder; do
  target=$root/${folder#./}
  if [ -d "$target" ]; then rmdir --ignore-fail-on-non-empty -- "$target"; fi
done
