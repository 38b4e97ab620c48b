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
# skipped. The program writes its prompt before anything else, so a
# program that starts writes it.
set -u
valgrind=$1
program=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
prompt='Enter an algebraic expression : '

# Whether the command given starts the program: it writes its prompt.
starts() {
  printf '()\n' | "$@" 2>"$tmp/start" >"$tmp/out"
  case $(cat "$tmp/out") in "$prompt"*) return 0 ;; esac
  return 1
}
if ! starts "$program"; then
  echo "the program does not start: it wrote $(od -c "$tmp/out" | head -n 3)"
  exit 1
fi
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
  # The program's own exit statuses are 0 and 2; 99 is valgrind's.
  if [ $? = 99 ] || [ -s "$tmp/report" ]; then
    echo "memcheck: $1"
    cat "$tmp/report"
    failed=1
  else
    echo "clean: $1"
  fi
}

long=$(head -c 100000 /dev/zero | tr '\0' '(')
printf '(a+b)*[c-d]\n' | memcheck "balanced, pipe"
printf '([)]\n' >"$tmp/in" && memcheck "mismatch, file" <"$tmp/in"
printf '%s\n' "(((((((((((((((((((((((((((((((]" | memcheck "overflow"
printf '%s\nnext\n' "$long" | memcheck "100000-byte line, pipe"
printf '%s\nnext\n' "$long" >"$tmp/in" && memcheck "100000-byte line, file" <"$tmp/in"
printf '' | memcheck "no input"
memcheck "standard input closed" <&-
exit $failed
