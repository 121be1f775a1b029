#!/bin/sh
# Builds the Debian package from the build with CPack into a scratch directory, checks its control
# fields, its copyright file and changelog, runs the programs extracted from it, makes it again a
# moment later to compare the two byte for byte, and has lintian check it. Without lintian the
# test is skipped (status 77) once all else has passed.
# Arguments: the build directory, the programs' version, the package's version (with its Debian
# revision), the source directory and the moment that dates the package (seconds since 1970).
set -eu
build=$1
version=$2
package_version=$3
source=$4
epoch=$5
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# dpkg-deb and lintian leave files of their own in their TMPDIR (dpkg-deb when a reader stops early).
export TMPDIR="$scratch"
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$scratch/out/torven_${package_version}_$arch.deb"
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no torven_${package_version}_$arch.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torven ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$package_version" ] || fail "Version is '$(field Version)'"
echo "$package_version" | grep -Eq "^$version-[1-9][0-9]*\$" ||
  fail "no Debian revision in $package_version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
# The synopsis is a noun phrase: no article first, no full stop at the end.
synopsis=$(field Description | sed -n 1p)
echo "$synopsis" | grep -Eqv '^(A|An|The) |\.$' || fail "the synopsis '$synopsis' is a sentence"
depends=$(field Depends)
for library in libc6 libncursesw6 libpng16-16; do
  echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends ($depends) lacks $library"
done

dpkg-deb -x "$deb" "$scratch/root"
doc="$scratch/root/usr/share/doc/torven"
for file in usr/share/man/man1/torven.1.gz usr/share/man/man1/waxview.1.gz \
  usr/share/doc/torven/README.md usr/share/doc/torven/copyright \
  usr/share/doc/torven/changelog.Debian.gz usr/share/lintian/overrides/torven \
  usr/share/bash-completion/completions/torven usr/share/bash-completion/completions/waxgen; do
  [ -f "$scratch/root/$file" ] || fail "$file is not in the package"
done
# The copyright file's licence is LICENSE's, word for word, after its copyright line, each line
# continuing the License field (one blank in front, a blank line as " .").
sed -n '/^License: /,$p' "$doc/copyright" | tail -n +2 |
  sed 's/^ \.$//; t; s/^ //; t; s/^/(not continued) /' >"$scratch/licence.txt"
sed '1,/^Copyright /d' "$source/LICENSE" | sed '1{/^$/d}' | cmp -s - "$scratch/licence.txt" ||
  fail "the licence in copyright is not the one in LICENSE"
grep -q "^Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")\$" "$doc/copyright" ||
  fail "copyright does not name LICENSE's holders"
changelog=$(gzip -dc "$doc/changelog.Debian.gz")
[ "$(echo "$changelog" | head -n 1)" = "torven ($package_version) unstable; urgency=medium" ] ||
  fail "the changelog does not begin with version $package_version"
# Dated by the package's moment (the commit's), not by the day of the build.
date=$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S')
echo "$changelog" | grep -qF " $date +0000" ||
  fail "the changelog is not dated $date: $(echo "$changelog" | tail -n 1)"
for program in torven pacview waxgen waxview; do
  out=$("$scratch/root/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$(echo "$out" | head -n 1)" = "$program $version" ] || fail "$program --version says '$out'"
done

# Made again a second later, the package is the same: nothing in it is dated by the clock.
sleep 1
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/again" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "the second cpack failed"; }
cmp "$deb" "$scratch/again/$(basename "$deb")" >&2 || fail "a second package differs"

if ! command -v lintian >/dev/null; then
  echo "package test: lintian is not installed; the package is not linted" >&2
  exit 77
fi
lintian --pedantic --display-info --display-experimental \
  --fail-on error,warning "$deb" \
  >"$scratch/lintian.txt" 2>&1 ||
  { cat "$scratch/lintian.txt" >&2; fail "lintian finds faults"; }
grep -v 'running with root privileges' "$scratch/lintian.txt" || true
