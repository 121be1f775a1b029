#!/usr/bin/env bash
# The bash completion of the four programs as installed, loaded by bash-completion itself from
# the installed tree, in a folder of every kind of file: a table of command lines and what each
# completes to, and every option that a program's --help lists is completed. Without
# bash-completion it is skipped (status 77).
# Argument: the build directory.
set -u
build=$1
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "bash-completion is not installed"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torven-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/stage/usr/local
DESTDIR=$scratch/stage cmake --install "$build" --prefix /usr/local >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }
# shellcheck disable=SC1090
source "$library"
# Where bash-completion looks: the installed share folder only, not the user's own.
export XDG_DATA_DIRS=$root/share BASH_COMPLETION_USER_DIR=$scratch/none
status=0
for program in torven pacview waxview waxgen; do
  __load_completion "$program" && complete -p "$program" >/dev/null 2>&1 ||
    { echo "bash-completion finds no completion of $program"; status=1; }
done
mkdir "$scratch/files" && cd "$scratch/files" || exit 2
touch a.wax B.WAX c.Wax x.pac Y.PAC s.png p.pal o.txt
mkdir sub

# The words `line` gives, split as readline splits them (at blanks and at '='), completed by the
# function that `complete` names for its command; the replies sorted on one line.
Complete() {
  local line=$1 word function
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  for word in ${line//=/ = }; do COMP_WORDS+=("$word"); done
  [[ $line == *[\ =] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  function=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  [ -n "$function" ] || { echo "(no completion)"; return; }
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
    2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

while IFS='|' read -r line expected; do
  got=$(Complete "$line")
  [ "$got" = "$expected" ] || { echo "'$line' completes to '$got', not '$expected'"; status=1; }
done <<'EOF_CASES'
torven |B.WAX a.wax c.Wax sub
torven -|--help --version -h
torven a.wax |
pacview |Y.PAC sub x.pac
pacview --png |s.png sub
pacview --png=|s.png sub
pacview --frames |sub
pacview --frames=s|sub
pacview --scale 1|1 10 11 12 13 14 15 16
pacview --p|--png
pacview --opaque |Y.PAC sub x.pac
pacview -- |Y.PAC sub x.pac
pacview -- -|
waxview |B.WAX a.wax c.Wax sub
waxview --palette |B.WAX Y.PAC a.wax c.Wax o.txt p.pal s.png sub x.pac
waxview --frames out --p|--palette --png
waxview --png sheet.png |B.WAX a.wax c.Wax sub
waxgen |--help --version -h demo generate help palette
waxgen demo |sub
waxgen generate |
waxgen generate 10 |
waxgen generate 10 20 3 |B.WAX a.wax c.Wax sub
waxgen palette |p.pal sub
EOF_CASES

for program in torven pacview waxview waxgen; do
  offered=" $(Complete "$program -") "
  listed=$("$root/bin/$program" --help | grep -oE '(^|[ ,|])--?[a-z]+' | grep -oE -- '--?[a-z]+')
  for option in $(echo "$listed" | sort -u); do
    [[ $offered == *" $option "* ]] ||
      { echo "$program: --help lists $option, not completed"; status=1; }
  done
done
exit $status
