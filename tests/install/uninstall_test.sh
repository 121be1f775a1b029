#!/bin/sh
# make uninstall's script after an install into a DESTDIR that also holds another program's files,
# with a second install of the same PREFIX beside it (the system's copy): exactly the files the
# install put there go, with the project's own folders; the other program and the other copy stay.
# Arguments: the build directory and the source directory.
set -eu
build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-uninstall-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "uninstall test: $*" >&2; exit 1; }
prefix=/opt/torven-test
stage=$scratch/stage
system=$scratch/system
files() { (cd "$1" && find . | sort); }

mkdir -p "$stage$prefix/bin" "$stage$prefix/share/doc/other"
echo other >"$stage$prefix/bin/other"
echo other >"$stage$prefix/share/doc/other/README"
files "$stage" >"$scratch/before"
for destdir in "$stage" "$system"; do
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
done
[ -f "$stage$prefix/bin/torven" ] || fail "nothing was installed"
files "$system" >"$scratch/system-before"

DESTDIR=$stage bash "$source/packaging/uninstall.sh" "$build" "$prefix" >"$scratch/uninstall.log" ||
  { cat "$scratch/uninstall.log" >&2; fail "the uninstall failed"; }
# What was there before the install, and the folders the install made that others share.
files "$stage" | grep -vxF -e ./opt/torven-test/share/man -e ./opt/torven-test/share/man/man1 \
  -e ./opt/torven-test/share/bash-completion \
  -e ./opt/torven-test/share/bash-completion/completions >"$scratch/after"
diff "$scratch/before" "$scratch/after" >&2 || fail "the uninstall left or took the lines above"
files "$system" | cmp -s - "$scratch/system-before" || fail "the other copy was touched"
grep -q "^-- Removed: $stage$prefix/bin/torven\$" "$scratch/uninstall.log" ||
  fail "the uninstall does not say what it removed"

# A second uninstall finds nothing to remove, and a relative PREFIX is refused.
DESTDIR=$stage bash "$source/packaging/uninstall.sh" "$build" "$prefix" >"$scratch/again.log"
[ ! -s "$scratch/again.log" ] || fail "a second uninstall removed: $(cat "$scratch/again.log")"
if DESTDIR=$stage bash "$source/packaging/uninstall.sh" "$build" opt 2>"$scratch/relative.log"; then
  fail "a relative PREFIX was taken"
fi
grep -q 'PREFIX must be an absolute path' "$scratch/relative.log" ||
  fail "no reason for the refusal"
