#!/bin/sh
# Only src/display/ may include the terminal library; only src/files/ the file system's headers.
cd "$(dirname "$0")/../src" || exit 2
status=0
curses=$(grep -rlE '#include *<(n?curses|ncursesw/|term\.h)' . | grep -v '^\./display/')
files=$(grep -rlE '#include *<(filesystem|fstream|dirent\.h|sys/stat\.h)>' . | grep -v '^\./files/')
[ -z "$curses" ] || { echo "terminal library outside src/display: $curses"; status=1; }
[ -z "$files" ] || { echo "file system headers outside src/files: $files"; status=1; }
exit $status
