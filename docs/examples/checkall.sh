#!/bin/sh
# SPDX-License-Identifier: MIT
#
# sh checkall.sh < FILE: bracket-check once for each line of FILE, each
# run after the number of its line, through the end of FILE. Its status
# says how it went:
#   0  every line was checked, and every expression is valid;
#   1  every line was checked, and one or more is invalid, or was refused
#      as too long;
#   2  FILE could not be read, or this output could not be written;
#   any other: that of the run that stopped it, as 127 where bracket-check
#      is not found, or 128 and the signal's number where it was killed.
# A run's own status is 0 for either verdict, and 2 at the end of the
# input as after a failure: so each run's output is kept, to be read for
# its verdict, and written here, where a failed write shows.
# Each run reads the input through a descriptor of its own: were standard
# input closed, a shell could hand a run its own output in its place.
exec 3<&0 || exit 2
nl='
'
n=0
status=0
while n=$((n + 1)); do
  out=$(bracket-check <&3 3<&-)
  ran=$?
  printf 'line %d: %s\n' "$n" "$out" || exit 2
  case $ran in
  0) case $out in *"${nl}Valid expression") ;; *) status=1 ;; esac ;;
  3) status=1 ;;
  2) case $out in *"No expression entered") exit $status ;; *) exit 2 ;; esac ;;
  *) exit $ran ;;
  esac
done
