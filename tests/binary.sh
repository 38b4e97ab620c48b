#!/bin/sh
# binary.sh PROGRAM OBJECT...
#
# The program's binary needs no shared library beyond the C library, and
# the program's own code, the objects it is linked from, runs nothing before
# main or after it: no static initialiser or finaliser, no exit handler, no
# thread-local data. The objects are judged rather than the binary, since a
# static binary also holds the C library's start-up code, which is not the
# program's.
set -u
program=$1
shift
failed=0

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -v '^libc\.so\.')
if [ -n "$needed" ]; then
  echo "needs more than the C library: $needed"
  failed=1
fi

if [ $# = 0 ]; then
  echo "no objects to judge"
  exit 1
fi
for object; do
  name=$(basename "$object")
  # Initialisers and finalisers are called through these sections.
  lists=$(readelf -S -W "$object" |
    grep -o -E '\.(preinit_array|init_array|fini_array|ctors|dtors)[.0-9]*' |
    sort -u | tr '\n' ' ')
  handlers=$(nm -u "$object" |
    grep -o -E '\b(atexit|at_quick_exit|on_exit|__cxa_atexit|__cxa_thread_atexit(_impl)?)$' |
    tr '\n' ' ')
  if [ -n "$lists$handlers" ]; then
    echo "$name runs code of its own before or after main: $lists$handlers"
    failed=1
  fi
  if readelf -s -W "$object" | grep -q ' TLS '; then
    echo "$name has thread-local data"
    failed=1
  fi
done
exit $failed
