#!/bin/sh
# SPDX-License-Identifier: MIT
#
# binary.sh [-e EMPTY] PROGRAM OBJECT...
#
# The program's binary needs no shared library beyond the C library, and
# the program's own code, the objects it is linked from, runs nothing before
# main or after it: no static initialiser or finaliser, no exit handler, no
# thread-local data.
#
# The objects are judged rather than the binary, since a static binary also
# holds the C library's start-up code, which is not the program's. An object
# built for link-time optimisation alone holds no machine code to judge;
# then the linked program is judged instead, against EMPTY, a program with
# an empty main built and linked the same way: whatever the program runs
# before or after main beyond what EMPTY runs is its own. A static binary
# cannot be judged so, as the C library's own start-up code grows with what
# the program calls: then the check says why and exits 77, skipped. An
# object that cannot be read fails the check.
set -u
empty=
if [ "${1:-}" = -e ]; then
  empty=$2
  shift 2
fi
program=$1
shift
failed=0

if ! dynamic=$(readelf -d -W "$program" 2>&1); then
  echo "cannot read $program: $dynamic"
  exit 1
fi
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -v '^libc\.so\.')
if [ -n "$needed" ]; then
  echo "needs more than the C library: $needed"
  failed=1
fi

# Initialisers and finalisers are called through these sections: each
# one's name and size, one per line.
lists() {
  readelf -S -W "$1" | sed 's/^ *\[ *[0-9]*\]//' |
    awk '$1 ~ /^\.(preinit_array|init_array|fini_array|ctors|dtors)/ { print $1, $5 }' |
    sort
}
handler_names='atexit|at_quick_exit|on_exit|__cxa_atexit|__cxa_thread_atexit(_impl)?'

if [ $# = 0 ]; then
  echo "no objects to judge"
  exit 1
fi
lto=
for object; do
  name=$(basename "$object")
  if ! sections=$(readelf -S -W "$object" 2>&1); then
    # LLVM's bitcode, raw or wrapped, is not ELF at all.
    case $(od -A n -t x1 -N 4 "$object" 2>/dev/null | tr -d ' ') in
    4243c0de | dec0170b)
      lto="$lto $name"
      continue
      ;;
    esac
    echo "cannot read $object: $sections"
    failed=1
    continue
  fi
  if readelf -s -W "$object" | grep -q ' __gnu_lto_slim$'; then
    lto="$lto $name"
    continue
  fi
  found=$(lists "$object" | cut -d ' ' -f 1 | tr '\n' ' ')
  handlers=$(nm -u "$object" | grep -o -E "\\b($handler_names)\$" | tr '\n' ' ')
  if [ -n "$found$handlers" ]; then
    echo "$name runs code of its own before or after main: $found$handlers"
    failed=1
  fi
  if readelf -s -W "$object" | grep -q ' TLS '; then
    echo "$name has thread-local data"
    failed=1
  fi
done

if [ -n "$lto" ]; then
  if [ -z "$empty" ]; then
    echo "no machine code in$lto, and no empty program to compare the binary with"
    exit 1
  fi
  if ! readelf -h "$empty" >/dev/null 2>&1; then
    echo "cannot read $empty"
    exit 1
  fi
  if ! readelf -l -W "$program" | grep -q 'Requesting program interpreter'; then
    echo "skipped: no machine code in$lto (link-time optimisation), and a" \
      "static binary holds the C library's start-up code, which grows with" \
      "what the program calls"
    [ $failed = 0 ] && exit 77
    exit 1
  fi
  # The linked program against the empty one.
  if [ "$(lists "$program")" != "$(lists "$empty")" ]; then
    echo "the program runs code of its own before or after main:"
    lists "$program" | sed 's/^/  program: /'
    lists "$empty" | sed 's/^/  empty:   /'
    failed=1
  fi
  handlers() {
    nm -D -u "$1" | grep -o -E "\\b($handler_names)\\b" | sort -u
  }
  for handler in $(handlers "$program"); do
    if ! handlers "$empty" | grep -q -x -F "$handler"; then
      echo "the program registers exit handlers: $handler"
      failed=1
    fi
  done
  if readelf -l -W "$program" | grep -q '^ *TLS ' &&
    ! readelf -l -W "$empty" | grep -q '^ *TLS '; then
    echo "the program has thread-local data"
    failed=1
  fi
  [ $failed = 0 ] && echo "judged the linked program, as$lto hold no machine code"
fi
exit $failed
