#!/bin/sh
# The manual pages: clean under mandoc's lint at its style level (references to the other pages
# resolved in a manual tree of our own) and under groff with every warning; each page's SEE ALSO
# names the other three.
# usage: man_pages_test.sh SOURCE_DIR
set -u
pages="torven pacview waxview waxgen"
tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/man1"
for page in $pages; do cp "$1/man/$page.1" "$tree/man1/" || exit 2; done
makewhatis "$tree" || exit 2
status=0
for page in $pages; do
  file="$1/man/$page.1"
  said=$(MANPATH="$tree" mandoc -Tlint -Wstyle "$file" 2>&1)
  [ -z "$said" ] || { echo "$said"; status=1; }
  said=$(groff -ww -mandoc -Tutf8 "$file" 2>&1 >/dev/null)
  [ -z "$said" ] || { echo "groff on $page.1: $said"; status=1; }
  seeAlso=$(sed -n '/^\.Sh SEE ALSO/,/^\.Sh /p' "$file")
  for other in $pages; do
    [ "$other" = "$page" ] && continue
    echo "$seeAlso" | grep -q "^\.Xr $other 1" || { echo "$page.1: SEE ALSO lacks $other"; status=1; }
  done
done
exit $status
