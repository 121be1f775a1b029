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
# Threads, signals, mappings and the processor count each live in one place, in src/ and tools/.
only_in() {  # WHAT PATTERN PLACE...
  what=$1
  pattern=$2
  shift 2
  found=$(grep -rlE "$pattern" src tools | sort)
  for place in "$@"; do found=$(printf '%s\n' "$found" | grep -vxF "$place"); done
  [ -z "$found" ] || { echo "$what outside ${*:-nowhere}: $found"; status=1; }
}
only_in threads '<thread>|std::j?thread\b|\bpthread_create\b' \
  src/base/worker_threads.h src/base/worker_threads.cpp \
  src/terminal/terminal_picture_thread.h src/terminal/terminal_picture_thread.cpp
only_in signals '\bsigaction\b|<csignal>|<signal\.h>|pthread_sigmask|sigprocmask|\bsignal\(' \
  src/base/stop.h src/base/stop.cpp
only_in mappings '\bmmap\b|<sys/mman\.h>'
only_in sched_getaffinity '\bsched_getaffinity\b' src/syscheck/detections.cpp
exit $status
