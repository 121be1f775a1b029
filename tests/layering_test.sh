#!/bin/sh
# Only src/terminal/ may include curses or libchafa or open the terminal itself (a "/dev/tty" path,
# ttyname); only src/files/ may include the file system's headers, in src/ and in tools/ alike.
cd "$(dirname "$0")/.." || exit 2
status=0
outside() { grep -v "^src/$1/"; }
terminal=$(grep -rlE '#include *<(n?curses|ncursesw/|term\.h|chafa)' src tools | outside terminal)
tty=$(grep -rlE '"/dev/tty|\bttyname(_r)? *\(' src tools | outside terminal)
files=$(grep -rlE '#include *<(filesystem|fstream|dirent\.h|sys/stat\.h)>' src tools |
  outside files)
[ -z "$terminal" ] || { echo "curses or libchafa outside src/terminal: $terminal"; status=1; }
[ -z "$tty" ] || { echo "the terminal opened outside src/terminal: $tty"; status=1; }
[ -z "$files" ] || { echo "file system headers outside src/files: $files"; status=1; }
exit $status
