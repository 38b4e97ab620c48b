#!/bin/sh
# SPDX-License-Identifier: MIT
#
# sh checkall.sh [FILE...]: every line of each FILE (of standard input
# where none is given, or for -) checked by one run of bracket-check: the
# one beside this script where there is one, else the one on PATH. Each
# line of a run's output is written after FILE:LINE: (-:LINE: for standard
# input). Its status says how it went, in any shell, and under sh -e:
#   0  every line was checked, and every expression is valid;
#   1  every line was checked, and one or more is invalid, or was refused
#      as too long;
#   2  a FILE could not be read, this output could not be written, or a
#      run wrote no verdict of bracket-check's (another program of that
#      name);
#   any other: that of the run that stopped it, as 127 where bracket-check
#      is not found, or 128 and the signal's number where it was killed.
# What went wrong is said on standard error.
asked='Enter an algebraic expression : '
nl='
'
case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
program=bracket-check
[ ! -f "$here/bracket-check" ] || [ ! -x "$here/bracket-check" ] || program=$here/bracket-check
worst=0

# lines NAME: the lines of descriptor 3, NAME's, one run each, to its end.
# A run's status is 0 for either verdict and 2 at the end of the input as
# after a failure, so its output is judged too; each run reads through a
# descriptor of its own, as a closed standard input could be given this
# script's own output in its place.
lines() {
  n=0
  while n=$((n + 1)); do
    ran=0
    out=$("$program" <&3 3<&-) || ran=$?
    case $ran:$out in
    0:"$asked"*"${nl}Valid expression") ;;
    0:"$asked"*"${nl}Invalid expression" | 3:"${asked}Expression too long: "*)
      [ $worst != 0 ] || worst=1
      ;;
    2:"${asked}No expression entered") return 0 ;;
    2:"${asked}Cannot read the expression: "*)
      echo "checkall.sh: $1:$n: ${out#"$asked"}" >&2
      worst=2
      return 0
      ;;
    [0-3]:*)
      echo "checkall.sh: $1:$n: $program wrote no verdict: is it another program of that name?" >&2
      exit 2
      ;;
    *) exit "$ran" ;;
    esac
    rest=$out
    while printf '%s:%d: %s\n' "$1" "$n" "${rest%%"$nl"*}" || exit 2; do
      case $rest in
      *"$nl"*) rest=${rest#*"$nl"} ;;
      *) break ;;
      esac
    done
  done
}

# A closed output is told at once: zsh's printf does not say, in its status,
# that it wrote nothing.
(exec 4>&1) 2>/dev/null || {
  echo "checkall.sh: standard output is closed" >&2
  exit 2
}
[ $# != 0 ] || set -- -
for file in "$@"; do
  # Whether it opens is tried apart first: a shell may end at once where
  # its own redirection fails.
  if [ "$file" = - ]; then
    (exec 3<&0) 2>/dev/null && lines - 3<&0
  else
    (exec 3<"$file") 2>/dev/null && lines "$file" 3<"$file"
  fi || {
    echo "checkall.sh: cannot read $file" >&2
    worst=2
  }
done
exit $worst
