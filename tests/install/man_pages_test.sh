#!/bin/sh
# The manual pages: clean under mandoc's lint at its style level (references to the other pages
# resolved in a manual tree of our own) and under groff with every warning; each page's SEE ALSO
# names the other three; every page shows the one table of exit statuses; and every word is
# rendered. On a macro line a word that is also a macro's name (the "No" of "No space left on
# device") is read as that macro and vanishes from the page, with no warning from either: so each
# system error text the source quotes must be rendered as often as it is written, and a message
# quoted whole (.Dl, .D1, .Dq, .Ql) must call no macro.
# usage: man_pages_test.sh SOURCE_DIR
set -u
pages="torven pacview waxview waxgen"

# makewhatis lives in sbin, which a user's PATH may leave out.
makewhatis=$(command -v makewhatis) || for dir in /usr/local/sbin /usr/sbin /sbin; do
  [ -x "$dir/makewhatis" ] && makewhatis=$dir/makewhatis && break
done
[ -n "$makewhatis" ] || { echo "makewhatis (mandoc) is not installed"; exit 2; }

tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/man1"
for page in $pages; do cp "$1/man/$page.1" "$tree/man1/" || exit 2; done
"$makewhatis" "$tree" || exit 2
# The C library's error texts, one a line.
perl -e 'for (1 .. 200) { $! = $_; print "$!\n" unless "$!" =~ /^Unknown error/ }' \
  >"$tree/errors" || exit 2
# A page's text on one line, blanks squeezed, for counting phrases that a rendering may wrap.
flat() { tr -s ' \n' '  '; }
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

  sed 's/\\&//g' "$file" | flat >"$tree/source"
  mandoc -Tascii -Owidth=1000 "$file" | sed 's/.\x08//g' | flat >"$tree/mandoc"
  groff -mandoc -Tascii -rLL=1000n -rHY=0 -P-cbou "$file" 2>/dev/null | flat >"$tree/groff"
  while IFS= read -r text; do
    written=$(grep -oF "$text" "$tree/source" | wc -l)
    [ "$written" -eq 0 ] && continue
    for renderer in mandoc groff; do
      rendered=$(grep -oF "$text" "$tree/$renderer" | wc -l)
      [ "$rendered" -ge "$written" ] || {
        echo "$page.1: \"$text\" is written $written time(s) but $renderer shows it" \
          "$rendered time(s): is a word of it read as a macro? (put \\& before that word)"
        status=1
      }
    done
  done <"$tree/errors"

  # mandoc's parse tree names each macro with its line and column; one that is called inside a
  # line (no * before its place) on a quoting line is a word the reader never sees.
  quoting=$(grep -nE '^\.(Dl|D1|Dq|Ql) ' "$file" | cut -d: -f1 | tr '\n' ' ')
  mandoc -Ttree "$file" | awk -v page="$page.1" -v quoting=" $quoting" '
    $2 ~ /^\((elem|block)\)$/ && $3 ~ /^[0-9]+:[0-9]+$/ {
      split($3, at, ":")
      if (index(quoting, " " at[1] " ")) {
        printf "%s:%s: \"%s\" in a quoted message is read as a macro (write \\&%s)\n",
          page, at[1], $1, $1
        bad = 1
      }
    }
    END { exit bad }' || status=1
done

# The four programs share one table of exit statuses, and every page shows it alike.
table() { sed -n '/^\.Sh EXIT STATUS/,/^\.El/p' "$1/man/$2.1"; }
for page in $pages; do
  [ -n "$(table "$1" "$page")" ] && [ "$(table "$1" "$page")" = "$(table "$1" torven)" ] || {
    echo "$page.1: its EXIT STATUS table is not the one of torven.1"
    status=1
  }
done
exit $status
