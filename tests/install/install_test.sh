#!/bin/sh
# Installs the build into a scratch DESTDIR, then uses the installed programs from a directory
# outside the source tree: a scripted conversion writes PAC files, and every manual page renders.
# Arguments: the build directory and the project's version.
set -eu
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/torven >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
root="$scratch/stage/opt/torven"
for file in bin/torven bin/pacview bin/waxgen bin/waxview share/man/man1/torven.1 \
  share/man/man1/pacview.1 share/man/man1/waxgen.1 share/man/man1/waxview.1 \
  share/doc/torven/README.md share/doc/torven/docs/behaviour.md; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done

mkdir "$scratch/work"
cd "$scratch/work"
"$root/bin/waxgen" generate 40 60 7 SPRITES.WAX
"$root/bin/waxgen" palette RAREDEV.PAL
status=0
printf '\033OP' | "$root/bin/torven" sprites.wax >screen.txt || status=$?
[ "$status" -eq 0 ] || { cat screen.txt >&2; fail "torven ended with status $status"; }
[ -f 1.PAC ] || { cat screen.txt >&2; fail "no PAC file written"; }
"$root/bin/pacview" ./*.PAC >/dev/null || fail "the PAC files written are not sound"
"$root/bin/waxview" --frames FRAMES SPRITES.WAX || fail "waxview --frames failed"
[ -n "$(ls FRAMES)" ] || fail "waxview wrote no frame"
for program in torven pacview waxgen waxview; do
  [ "$("$root/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done

for page in torven pacview waxgen waxview; do
  LC_ALL=C MANWIDTH=80 MANROFFOPT=-ww MAN_DISABLE_SECCOMP=1 man -l "$root/share/man/man1/$page.1" \
    >"$page.txt" 2>"$page.err" || fail "man -l $page.1 failed"
  [ -s "$page.txt" ] || fail "man -l $page.1 rendered nothing"
  [ ! -s "$page.err" ] || { cat "$page.err" >&2; fail "man -l $page.1 warned"; }
done
