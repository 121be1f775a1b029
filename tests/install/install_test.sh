#!/bin/sh
# Installs the build into a scratch DESTDIR, then uses the installed programs from a directory
# outside the source tree: a scripted conversion writes PAC files, every manual page renders, and
# the installed README speaks of what is installed.
# Arguments: the build directory, the project's version and the source directory.
set -eu
build=$1
version=$2
source=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/torven >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
root="$scratch/stage/opt/torven"
doc="$root/share/doc/torven"
for file in bin/torven bin/pacview bin/waxgen bin/waxview share/man/man1/torven.1.gz \
  share/man/man1/pacview.1.gz share/man/man1/waxgen.1.gz share/man/man1/waxview.1.gz \
  share/doc/torven/README.md share/doc/torven/docs/behaviour.md share/doc/torven/copyright \
  share/bash-completion/completions/torven \
  share/bash-completion/completions/pacview share/bash-completion/completions/waxview \
  share/bash-completion/completions/waxgen; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done

[ ! -e "$root/share/lintian" ] || fail "the package's lintian override is installed too"
[ ! -e "$doc/changelog.Debian.gz" ] || fail "the package's changelog is installed too"

# The installed README is for someone who has the programs, not the source tree.
readme="$doc/README.md"
if grep -nE 'build/|make |\./man|\.ci/|tools/|\.1\b' "$readme"; then
  fail "the installed README names the source tree (lines above)"
fi
for link in $(grep -oE '\]\([^)]+\)' "$readme" | sed 's/^](//; s/)$//'); do
  [ -f "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
done
for page in $(grep -oE '`man [a-z]+`' "$readme" | sed 's/`man //; s/`//'); do
  [ -f "$root/share/man/man1/$page.1.gz" ] || fail "the installed README names man $page"
done
grep -q 'waxgen demo' "$readme" || fail "the installed README shows no first try"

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
  [ "$("$root/bin/$program" --version | head -n 1)" = "$program $version" ] || fail "$program --version"
done

for page in torven pacview waxgen waxview; do
  LC_ALL=C MANWIDTH=80 MANROFFOPT=-ww MAN_DISABLE_SECCOMP=1 man -l "$root/share/man/man1/$page.1.gz" \
    >"$page.txt" 2>"$page.err" || fail "man -l $page.1.gz failed"
  [ -s "$page.txt" ] || fail "man -l $page.1.gz rendered nothing"
  [ ! -s "$page.err" ] || { cat "$page.err" >&2; fail "man -l $page.1.gz warned"; }
  gzip -dc "$root/share/man/man1/$page.1.gz" | cmp -s - "$source/man/$page.1" ||
    fail "$page.1.gz is not man/$page.1"
done

# The first try the README shows, run as written in a fresh directory with the installed programs
# on PATH; torven reads F1 from its standard input.
mkdir "$scratch/try"
cd "$scratch/try"
sed -n '/^```sh$/,/^```$/p' "$readme" | grep -v '^```' | sed 's/ *#.*//' >try.sh
printf '\033OP' | PATH="$root/bin:$PATH" sh -e try.sh >try.log 2>&1 ||
  { cat try.sh try.log >&2; fail "the README's first try failed"; }
for file in 1.PAC sheet.png; do
  [ -f "torven-demo/$file" ] || { cat try.sh try.log >&2; fail "the README's first try made no $file"; }
done
