#!/bin/sh
# Builds the Debian package from the build with CPack into a scratch directory, then checks its
# control fields and runs the programs extracted from it.
# Arguments: the build directory and the project's version.
set -eu
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$scratch/out/torven_${version}_$arch.deb"
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no torven_${version}_$arch.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torven ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for library in libc6 libncursesw6 libpng16-16; do
  echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends ($depends) lacks $library"
done

dpkg-deb -x "$deb" "$scratch/root"
for file in usr/share/man/man1/torven.1 usr/share/man/man1/waxview.1 usr/share/doc/torven/README.md; do
  [ -f "$scratch/root/$file" ] || fail "$file is not in the package"
done
for program in torven pacview waxgen waxview; do
  out=$("$scratch/root/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version says '$out'"
done
