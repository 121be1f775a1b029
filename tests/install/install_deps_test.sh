#!/bin/sh
# .ci/install-deps on a machine where no package is installed, with stand-ins for dpkg-query, id,
# sudo and apt-get on a PATH of their own: as root it installs what is missing; anyone else, and
# root with --check, get one line that runs as it stands (with sudo where sudo is, else to be run
# as root).
# usage: install_deps_test.sh SOURCE_DIR
set -eu
script="$1/.ci/install-deps"
bash=$(command -v bash)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-deps-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }

mkdir "$scratch/bin"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$scratch/bin/$1" && chmod +x "$scratch/bin/$1"; }
stub dpkg-query 'exit 1'
stub id '[ "$1" = -u ] && echo "$FAKE_UID"'
stub apt-get 'echo "apt-get $*" >>"$CALLS"'
ln -s "$(command -v grep)" "$scratch/bin/grep"

# uid, sudo installed, arguments; what standard error must hold, and what must not be in it.
while IFS='|' read -r uid sudo arguments holds lacks; do
  rm -f "$scratch/bin/sudo" "$scratch/calls"
  [ "$sudo" = no ] || stub sudo 'exec "$@"'
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  FAKE_UID=$uid CALLS="$scratch/calls" PATH="$scratch/bin" "$bash" "$script" $arguments \
    >"$scratch/out" 2>"$scratch/err" || status=$?
  case="uid $uid, sudo $sudo, $arguments"
  if [ "$holds" = installs ]; then
    [ "$status" -eq 0 ] || { cat "$scratch/err" >&2; fail "$case: status $status"; }
    grep -q '^apt-get install .* cmake .*dpkg-dev$' "$scratch/calls" ||
      fail "$case: apt-get was not asked for the packages"
    continue
  fi
  [ "$status" -eq 1 ] || fail "$case: status $status, not 1"
  [ ! -e "$scratch/calls" ] || fail "$case: installed without being asked to"
  grep -qF -- "$holds" "$scratch/err" || { cat "$scratch/err" >&2; fail "$case: no '$holds'"; }
  [ -z "$lacks" ] || ! grep -qF -- "$lacks" "$scratch/err" ||
    { cat "$scratch/err" >&2; fail "$case: '$lacks' is said"; }
  grep -q 'apt-get install -y --no-install-recommends cmake g++ ' "$scratch/err" ||
    { cat "$scratch/err" >&2; fail "$case: the line does not name the packages"; }
done <<'EOF'
1000|yes|build|sudo apt-get update && sudo apt-get install|as root
1000|no|build|as root (there is no sudo here) with:|sudo apt-get
1000|no|test|as root (there is no sudo here) with:|sudo apt-get
0|yes|--check build|Install them with:|sudo
0|no|build|installs|
EOF
