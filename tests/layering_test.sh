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
# Threads, signals, mappings and the processor count each live in one place, in src/ and tools/.
only_in() {  # WHAT PATTERN PLACE...
  what=$1
  pattern=$2
  shift 2
  found=$(grep -rlE "$pattern" . ../tools | sort)
  for place in "$@"; do found=$(printf '%s\n' "$found" | grep -vxF "$place"); done
  [ -z "$found" ] || { echo "$what outside ${*:-nowhere}: $found"; status=1; }
}
only_in threads '<thread>|std::j?thread\b' ./convert/pac_workers.h ./convert/pac_workers.cpp \
  ./terminal/terminal_picture_thread.h ./terminal/terminal_picture_thread.cpp
only_in signals '\bsigaction\b|<csignal>|<signal\.h>|pthread_sigmask|sigprocmask|\bsignal\(' \
  ./base/stop.h ./base/stop.cpp
only_in mappings '\bmmap\b|<sys/mman\.h>'
only_in sched_getaffinity '\bsched_getaffinity\b' ./syscheck/detections.cpp
exit $status
