#!/bin/sh
# SPDX-License-Identifier: MIT
#
# bench.sh LIMIT DEPTH PROGRAM FLOOR STATIC FLOOR HARDENED FLOOR STANDARD
# [EXE PIPED TIMED] (make bench): the figures, asserting nothing. The
# program, dynamic, static and hardened as a release's is, each with its
# floor (floor.c: only what a run cannot avoid, built alike), and the
# program with the standard reader:
# - instructions per run, callgrind's (the same however busy the machine),
#   of each program and its floor, on three lines (balanced, a mismatch,
#   the longest taken: one opener more than the stack holds), from a pipe
#   and a file; and the price of hardening, the hardened program's against
#   the plain static floor;
# - wall time per run, hyperfine's median of BENCH_RUNS (300), and peak
#   memory, GNU time's median of 5;
# - a 20 MB line refused, through a pipe and from a file: its time, peak
#   memory and status, and whether the next line is left;
# - the CPU that each reader spends waiting 2 s for its line on a pipe
#   left non-blocking (dd sets it so);
# - where EXE (a launcher of the Windows program under wine), PIPED (one
#   of it under tests/fixtures/windows_pipe.cpp, a Windows pipe) and TIMED
#   (where that parent writes the program's own time) are given: its
#   refusal of a 20 MB line, from a file and a Windows pipe, and of a 1 MB
#   line from a Unix pipe (read a byte at a time), each less a run on
#   empty input, wine's start among it.
set -eu
limit=$1
depth=$2
shift 2
runs=${BENCH_RUNS:-300}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '(a+b)*[c-d]\n' >"$tmp/balanced"
printf '([)]\n' >"$tmp/mismatch"
awk -v limit="$limit" -v depth="$depth" 'BEGIN {
    for (i = 0; i <= depth && i < limit; i++) line = line "("
    while (length(line) < limit) line = line "x"
    print line }' >"$tmp/longest"
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# run pipe|file INPUT COMMAND...: COMMAND, its standard input the file
# INPUT, or a pipe from it.
run() {
  how=$1
  input=$2
  shift 2
  case $how in
  file) "$@" <"$input" ;;
  pipe) cat "$input" | "$@" ;;
  esac
}
# instructions PROGRAM LINE pipe|file, peak ..., wall ...: its figures.
instructions() {
  run "$3" "$2" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>"$tmp/said" >/dev/null
  sed -n 's/.*Collected : *//p' "$tmp/said" | grep . || {
    cat "$tmp/said" >&2
    exit 1
  }
}
peak() {
  for i in 1 2 3 4 5; do
    run "$3" "$2" /usr/bin/time -f %M -o "$tmp/peak" "$1" >/dev/null 2>&1 || :
    tail -n 1 "$tmp/peak"
  done | median
}
wall() {
  hyperfine --runs "$runs" --warmup 3 --style none --export-csv "$tmp/wall.csv" \
    "$(case $3 in file) echo "'$1' <'$2'" ;; pipe) echo "cat '$2' | '$1'" ;; esac)" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%d", $4 * 1000000 }' "$tmp/wall.csv"
}
# compare PROGRAM FLOOR: the three figures of each, side by side.
compare() {
  echo "instructions per run (callgrind)"
  printf '  %-9s %-5s %10s %10s %7s\n' line stdin program floor ratio
  for line in balanced mismatch longest; do
    for kind in pipe file; do
      a=$(instructions "$1" "$tmp/$line" $kind)
      b=$(instructions "$2" "$tmp/$line" $kind)
      echo "$line $kind $a $b" >>"$tmp/counted"
      printf '  %-9s %-5s %10s %10s %7s\n' $line $kind "$a" "$b" "$(ratio "$a" "$b")"
    done
  done
  echo
  echo "wall time per run (hyperfine's median of $runs) and peak memory (median of 5)"
  printf '  %-9s %-5s %9s %9s %7s %9s %9s %7s\n' line stdin program floor ratio program floor ratio
  for line in balanced mismatch longest; do
    for kind in pipe file; do
      a=$(wall "$1" "$tmp/$line" $kind)
      b=$(wall "$2" "$tmp/$line" $kind)
      c=$(peak "$1" "$tmp/$line" $kind)
      d=$(peak "$2" "$tmp/$line" $kind)
      printf '  %-9s %-5s %7sus %7sus %7s %6sKiB %6sKiB %7s\n' $line $kind "$a" "$b" "$(ratio "$a" "$b")" \
        "$c" "$d" "$(ratio "$c" "$d")"
    done
  done
}

program=$1
echo "== dynamic build"
compare "$1" "$2"
echo
echo "== static build"
: >"$tmp/counted"
compare "$3" "$4"
mv "$tmp/counted" "$tmp/static"
echo
echo "== hardened static build, as a release's program"
compare "$5" "$6"
echo
echo "== the price of hardening: the hardened program's instructions against the plain static floor"
printf '  %-9s %-5s %10s %10s %7s\n' line stdin hardened floor ratio
paste -d ' ' "$tmp/counted" "$tmp/static" | while read -r line kind a b line2 kind2 c d; do
  printf '  %-9s %-5s %10s %10s %7s\n' $line $kind "$a" "$d" "$(ratio "$a" "$d")"
done

# line MB: a line of MB megabytes, then a next line.
line() { head -c $(($1 * 1048576)) /dev/zero | tr '\0' x && printf '\nnext\n'; }
line 20 >"$tmp/long"
echo
echo "== refusing a 20 MB line, the dynamic program"
for kind in pipe file; do
  for i in 1 2 3 4 5; do
    case $kind in
    file) { /usr/bin/time -f '%e %M %x' -o "$tmp/refused" "$program" >/dev/null || :; cat >"$tmp/left"; } <"$tmp/long" ;;
    pipe) cat "$tmp/long" | { /usr/bin/time -f '%e %M %x' -o "$tmp/refused" "$program" >/dev/null || :; cat >"$tmp/left"; } ;;
    esac
    tail -n 1 "$tmp/refused"
  done >"$tmp/refusals"
  left=LOST
  [ "$(cat "$tmp/left")" != next ] || left="left for the next reader"
  printf '  %-5s %7.3f s  %6d KiB  exit status %s, next line %s\n' $kind \
    "$(cut -d ' ' -f 1 "$tmp/refusals" | median)" "$(cut -d ' ' -f 2 "$tmp/refusals" | median)" \
    "$(tail -n 1 "$tmp/refusals" | cut -d ' ' -f 3)" "$left"
done

echo
echo "== waiting 2 s for the line, standard input a pipe left non-blocking"
for reader in "$program" "$7"; do
  (sleep 2 && cat "$tmp/balanced") | {
    dd iflag=nonblock count=0 status=none
    /usr/bin/time -f '%U %S %e %x' -o "$tmp/waited" "$reader" >/dev/null
  }
  read -r user system elapsed status <<EOF
$(tail -n 1 "$tmp/waited")
EOF
  awk -v u="$user" -v s="$system" -v e="$elapsed" -v x="$status" -v p="$reader" 'BEGIN {
    printf "  %6.2f s of CPU in %5.2f s, %4.1f%% of a core, exit status %s: %s\n", u + s, e, 100 * (u + s) / e, x, p }'
done

[ $# -ge 10 ] || exit 0
exe=$8
piped=$9
timed=${10}
: >"$tmp/empty"
line 1 >"$tmp/mb"
echo
echo "== the Windows program under wine: a line refused (median of 5), less a run on empty input"
printf '  %-32s %-5s %9s %9s %9s\n' program stdin refusal start "less it"
# seconds LAUNCHER INPUT KIND: the median of 5 runs' time, wall time or,
# where the launcher is the Windows pipe's parent, the program's own. (GNU
# time writes its figures last, after a word on a status other than 0.)
seconds() {
  for i in 1 2 3 4 5; do
    run "$3" "$2" /usr/bin/time -f %e -o "$tmp/elapsed" "$1" >/dev/null 2>&1 || :
    if [ "$1" = "$piped" ]; then cat "$timed"; else tail -n 1 "$tmp/elapsed"; fi
  done | median
}
for row in "the .exe, 20 MB|$exe|long|file" "the .exe, 20 MB, a Windows pipe|$piped|long|file" \
  "the .exe, 1 MB, a Unix pipe|$exe|mb|pipe"; do
  IFS='|' read -r what launcher input kind <<EOF
$row
EOF
  refusal=$(seconds "$launcher" "$tmp/$input" $kind)
  start=$(seconds "$launcher" "$tmp/empty" $kind)
  [ "$launcher" != "$piped" ] || kind=pipe
  printf '  %-32s %-5s %7.3f s %7.3f s %7.3f s\n' "$what" $kind \
    "$refusal" "$start" "$(awk -v a="$refusal" -v b="$start" 'BEGIN { print a - b }')"
done
