#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs every fuzzer of a fuzzing build side by side for the given number of
# seconds, each from its committed seed corpus, and prints how much each
# ran. A fuzzer's own exit status decides: one that fails is named as
# failed, with the end of its log. New corpus entries and any crashing
# input stay in the build folder.
#
#   run.sh BUILD SECONDS
set -u
build=$1
seconds=$2
here=$(dirname "$0")
targets="check line"
failed=0

for target in $targets; do
  mkdir -p "$build/corpus/$target" || exit 1
  {
    "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" \
      -print_final_stats=1 -artifact_prefix="$build/$target-" \
      "$build/corpus/$target" "$here/corpus/$target"
    echo $? >"$build/$target.status"
  } >"$build/$target.log" 2>&1 &
done
wait

for target in $targets; do
  status=$(cat "$build/$target.status" 2>/dev/null)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  if [ "$status" = 0 ] && [ -n "$runs" ]; then
    echo "${target}_fuzzer: $runs inputs in $seconds s, no finding"
  else
    echo "${target}_fuzzer failed (exit status ${status:-unknown}); the end of its log:"
    tail -n 40 "$build/$target.log"
    failed=1
  fi
done
exit $failed
