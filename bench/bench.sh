#!/bin/sh
# SPDX-License-Identifier: MIT
#
# bench.sh LIMIT DEPTH PROGRAM FLOOR STATIC FLOOR HARDENED FLOOR STANDARD
# [EXE PIPED TIMED] (make bench): the figures, asserting nothing, of the
# program, dynamic, static and hardened as a release's is, each beside its
# floor (floor.c, built alike), on three lines (balanced, a mismatch, the
# longest taken) from a pipe and a file: instructions (callgrind's, the
# same however busy the machine), wall time (hyperfine's median of
# BENCH_RUNS, 300) and peak memory (GNU time's median of 5); the price of
# hardening; a 20 MB line refused; the CPU of a 2 s wait on a non-blocking
# pipe, for the program and STANDARD, its standard reader; and with EXE (the
# Windows program's launcher under wine), PIPED (under the Windows pipe of
# tests/fixtures/windows_pipe.cpp, which writes the program's own time to
# TIMED), the .exe's refusals, less a run on empty input.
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
  # (The names reach hyperfine's shell in its environment, as data.)
  P=$1 I=$2 hyperfine --runs "$runs" --warmup 3 --style none --export-csv "$tmp/wall.csv" \
    "$(case $3 in file) echo '"$P" <"$I"' ;; pipe) echo 'cat "$I" | "$P"' ;; esac)" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%d", $4 * 1000000 }' "$tmp/wall.csv"
}
# compare PROGRAM FLOOR: the three figures of each, side by side.
compare() {
  printf '  %-15s %-26s %-26s %s\n' "" "instructions (callgrind)" "wall time (hyperfine)" "peak memory (GNU time)"
  printf '  %-9s %-5s %9s %9s %6s %9s %9s %6s %9s %9s %6s\n' line stdin program floor ratio \
    program floor ratio program floor ratio
  for line in balanced mismatch longest; do
    for kind in pipe file; do
      set -- "$1" "$2" "$(instructions "$1" "$tmp/$line" $kind)" "$(instructions "$2" "$tmp/$line" $kind)" \
        "$(wall "$1" "$tmp/$line" $kind)" "$(wall "$2" "$tmp/$line" $kind)" \
        "$(peak "$1" "$tmp/$line" $kind)" "$(peak "$2" "$tmp/$line" $kind)"
      echo "$line $kind $3 $4" >>"$tmp/counted"
      printf '  %-9s %-5s %9s %9s %6s %7sus %7sus %6s %6sKiB %6sKiB %6s\n' $line $kind "$3" "$4" "$(ratio "$3" "$4")" \
        "$5" "$6" "$(ratio "$5" "$6")" "$7" "$8" "$(ratio "$7" "$8")"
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
paste -d ' ' "$tmp/counted" "$tmp/static" | awk '
  BEGIN { printf "  %-9s %-5s %10s %10s %7s\n", "line", "stdin", "hardened", "floor", "ratio" }
  { printf "  %-9s %-5s %10s %10s %7.3f\n", $1, $2, $3, $8, $3 / $8 }'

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
  tail -n 1 "$tmp/waited" | awk -v p="$reader" '{
    printf "  %6.2f s of CPU in %5.2f s, %4.1f%% of a core, exit status %s: %s\n", $1 + $2, $3, 100 * ($1 + $2) / $3, $4, p }'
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
# refused WHAT KIND LAUNCHER INPUT: the median of 5 runs' time (GNU time
# writes it last, after a word on a status other than 0), or, where the
# launcher is the Windows pipe's parent, the program's own, less a run's
# on empty input.
seconds() {
  for i in 1 2 3 4 5; do
    run "$2" "$4" /usr/bin/time -f %e -o "$tmp/elapsed" sh "$3" >/dev/null 2>&1 || :
    if [ "$3" = "$piped" ]; then cat "$timed"; else tail -n 1 "$tmp/elapsed"; fi
  done | median
}
refused() {
  a=$(seconds "$@")
  b=$(seconds "$1" "$2" "$3" "$tmp/empty")
  printf '  %-32s %-5s %7.3f s %7.3f s %7.3f s\n' "$1" "$5" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a - b }')"
}
refused "the .exe, 20 MB" file "$exe" "$tmp/long" file
refused "the .exe, 20 MB, a Windows pipe" file "$piped" "$tmp/long" pipe
refused "the .exe, 1 MB, a Unix pipe" pipe "$exe" "$tmp/mb" pipe
