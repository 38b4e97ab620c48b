#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Valgrind's memcheck over the program on representative inputs: through a
# pipe and from a file, valid, invalid, overflowing, overlong, empty, and
# with standard input closed. Any report from valgrind fails.
#
#   memcheck.sh VALGRIND PROGRAM
#
# Valgrind failing to start the program is valgrind's fault, not the
# program's (valgrind 3.19 cannot read clang 14's DWARF 5, for one): then a
# copy of the program without debug info is checked instead, or, where
# valgrind cannot start that either, the check says why and exits 77,
# skipped. A program that starts under valgrind writes what it writes
# without.
set -u
valgrind=$1
program=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0

printf '()\n' | "$program" >"$tmp/alone" 2>&1
[ -s "$tmp/alone" ] || {
  echo "the program does not start: it writes nothing"
  exit 1
}
# Whether the command given starts the program.
starts() {
  printf '()\n' | "$@" 2>"$tmp/start" >"$tmp/out"
  cmp -s "$tmp/alone" "$tmp/out"
}
if ! starts "$valgrind" -q "$program"; then
  echo "valgrind cannot start $program:"
  tail -n 3 "$tmp/start"
  if objcopy --strip-debug "$program" "$tmp/program" 2>/dev/null &&
    starts "$valgrind" -q "$tmp/program"; then
    echo "so a copy of it without debug info is checked"
    program=$tmp/program
  else
    echo "skipped: valgrind cannot start the program, nor a copy without" \
      "debug info: $(tail -n 1 "$tmp/start")"
    exit 77
  fi
fi

memcheck() { # name; standard input comes on this function's own
  "$valgrind" -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=all "$program" >/dev/null 2>"$tmp/report"
  # 99 is valgrind's status, none of the program's.
  if [ $? = 99 ] || [ -s "$tmp/report" ]; then
    echo "memcheck: $1"
    cat "$tmp/report"
    failed=1
  else
    echo "clean: $1"
  fi
}

printf '(a+b)*[c-d]\n' | memcheck "balanced, pipe"
printf '([)]\n' >"$tmp/in" && memcheck "mismatch, file" <"$tmp/in"
# The longest line the program takes, the one number in its refusal of a
# far longer one; of openers, it is the deepest line, which overflows the
# stack wherever a line can.
limit=$(printf '%0100000d\n' 0 | "$program" | tr -c -d '0-9')
if [ -n "$limit" ]; then
  printf '%s]\n' "$(printf "%${limit}s" | tr ' ' '(' | cut -c 2-)" |
    memcheck "the deepest line, $limit bytes"
else
  echo "the program names no limit when it refuses a line of 100000 bytes"
  failed=1
fi
long=$(head -c 100000 /dev/zero | tr '\0' '(')
printf '%s\nnext\n' "$long" | memcheck "100000-byte line, pipe"
printf '%s\nnext\n' "$long" >"$tmp/in" && memcheck "100000-byte line, file" <"$tmp/in"
printf '' | memcheck "no input"
memcheck "standard input closed" <&-
exit $failed
