#!/bin/sh
# Only src/terminal/ may include curses or libchafa or open the terminal itself (a "/dev/tty" path,
# ttyname); only src/files/ may include the file system's headers.
cd "$(dirname "$0")/../src" || exit 2
status=0
outside() { grep -v "^\./$1/"; }
terminal=$(grep -rlE '#include *<(n?curses|ncursesw/|term\.h|chafa)' . | outside terminal)
tty=$(grep -rlE '"/dev/tty|\bttyname(_r)? *\(' . | outside terminal)
files=$(grep -rlE '#include *<(filesystem|fstream|dirent\.h|sys/stat\.h)>' . | outside files)
[ -z "$terminal" ] || { echo "curses or libchafa outside src/terminal: $terminal"; status=1; }
[ -z "$tty" ] || { echo "the terminal opened outside src/terminal: $tty"; status=1; }
[ -z "$files" ] || { echo "file system headers outside src/files: $files"; status=1; }
exit $status
