#!/bin/sh
# The house rules of the tree, over src/ and tools/: which rooms each room may include (the floors
# of HACKING.md), that a room's detail/ headers stay its own, and the few system facilities that
# each live in one place; and over the whole tree, that no merge was left half done.
cd "$(dirname "$0")/.." || exit 2
status=0

# Each room and the rooms it may include besides itself, lowest floor first. A room absent here is
# a new one: give it its line.
floors='
src/base:
src/files: base
src/display: base
src/wax: base
src/pac: base
src/terminal: base display
src/syscheck: base display
src/browser: base display wax
src/convert: base display wax pac files
src/driver: base files display wax pac syscheck browser convert
tools/common: base files display pac
tools/pacview: base files pac common
tools/waxview: base files display wax pac browser convert common
tools/waxgen: base wax common
'
# The terminal is the entry's alone: main.cpp hands it the screens.
entry=src/driver/main.cpp

rooms=$(printf '%s\n' "$floors" | sed -n 's/^\([a-z]*\/[a-z]*\):.*/\1/p')
for file in $(find src tools -name '*.cpp' -o -name '*.h' | sort); do
  room=$(echo "$file" | cut -d/ -f1-2)
  allowed=$(printf '%s\n' "$floors" | sed -n "s|^$room:||p")
  if ! printf '%s\n' "$rooms" | grep -qxF "$room"; then
    echo "$room has no floor in tests/layering_test.sh"
    status=1
    continue
  fi
  [ "$file" = "$entry" ] && allowed="$allowed terminal"
  for included in $(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file" | sort -u); do
    # "common/x.h" is tools/common; "base/x.h" is src/base.
    if [ -d "src/$included" ]; then target=src/$included; else target=tools/$included; fi
    [ "$target" = "$room" ] && continue
    case " $allowed " in
      *" $included "*) ;;
      *) echo "$file includes $target, which $room may not"; status=1 ;;
    esac
  done
  # Another room's internal headers, even one it may include.
  sed -n 's/^#include "\([a-z_]*\)\/detail\/.*/\1/p' "$file" | sort -u | while read -r owner; do
    [ "$owner" = "${room#*/}" ] || echo "$file includes the internal headers of $owner"
  done | grep . && status=1
done
# Tests may reach into the internals of the room they test, and no other.
for file in $(find tests bench fuzz -name '*.cpp' -o -name '*.h' | sort); do
  sed -n 's/^#include "\([a-z_]*\)\/detail\/.*/\1/p' "$file" | sort -u | while read -r owner; do
    [ "$file" != "${file#tests/$owner/}" ] || echo "$file includes the internal headers of $owner"
  done | grep . && status=1
done

# Only src/terminal/ may include curses or libchafa or open the terminal itself (a "/dev/tty" path,
# ttyname); only src/files/ may include the file system's headers.
outside() { grep -v "^src/$1/"; }
terminal=$(grep -rlE '#include *<(n?curses|ncursesw/|term\.h|chafa)' src tools | outside terminal)
tty=$(grep -rlE '"/dev/tty|\bttyname(_r)? *\(' src tools | outside terminal)
files=$(grep -rlE '#include *<(filesystem|fstream|dirent\.h|sys/stat\.h)>' src tools |
  outside files)
[ -z "$terminal" ] || { echo "curses or libchafa outside src/terminal: $terminal"; status=1; }
[ -z "$tty" ] || { echo "the terminal opened outside src/terminal: $tty"; status=1; }
[ -z "$files" ] || { echo "file system headers outside src/files: $files"; status=1; }
# Threads, signals, mappings and the processor count each live in one place.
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
  src/terminal/detail/terminal_picture_thread.h src/terminal/detail/terminal_picture_thread.cpp
only_in signals '\bsigaction\b|<csignal>|<signal\.h>|pthread_sigmask|sigprocmask|\bsignal\(' \
  src/base/stop.h src/base/stop.cpp
only_in mappings '\bmmap\b|<sys/mman\.h>'
only_in sched_getaffinity '\bsched_getaffinity\b' src/syscheck/detections.cpp
# No merge left half done: a conflict's markers anywhere in the sources, documents or pages.
conflicts=$(grep -rlE '^(<{7}|>{7})( |$)|^={7}$' src tools tests bench fuzz man docs packaging .ci \
  README.md HACKING.md CMakeLists.txt Makefile 2>/dev/null)
[ -z "$conflicts" ] || { echo "merge conflict markers in: $conflicts"; status=1; }
exit $status
