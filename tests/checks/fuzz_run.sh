#!/bin/sh
# SPDX-License-Identifier: MIT
#
# fuzz_run.sh SOURCE: fuzz/run.sh, on stand-ins for the fuzzers, judges
# each by its own exit status: a fuzzer that fails is named as failed, with
# its log, whatever its log says, and fails the run; fuzzers that pass are
# each said to have found nothing.
set -u
source=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0

# standin NAME STATUS LINE: a fuzzer that prints libFuzzer's final count,
# then LINE, and exits with STATUS.
standin() {
  cat >"$tmp/build/fuzz/$1_fuzzer" <<STANDIN
#!/bin/sh
echo "stat::number_of_executed_units: 1234"
echo "$3"
exit $2
STANDIN
  chmod +x "$tmp/build/fuzz/$1_fuzzer"
}

# run CHECK LINE STATUS EXPECTED...: with the line fuzzer a stand-in that
# prints LINE and exits with STATUS (the check fuzzer passes), run.sh must
# exit as EXPECTED says and print each of the rest.
run() {
  rm -rf "$tmp/build" && mkdir -p "$tmp/build/fuzz"
  standin check 0 "Done 1234 runs in 1 second(s)"
  standin line "$2" "$1"
  sh "$source/fuzz/run.sh" "$tmp/build" 1 >"$tmp/out" 2>&1
  status=$?
  [ $status = "$3" ] || {
    echo "FAILED: run.sh exited $status, not $3, for a line fuzzer that said '$1'"
    failed=1
  }
  shift 3
  for want; do
    grep -q -F -e "$want" "$tmp/out" || {
      echo "FAILED: run.sh did not say '$want':"
      cat "$tmp/out"
      failed=1
    }
  done
}

run "Done 1234 runs in 1 second(s)" 0 0 \
  "check_fuzzer: 1234 inputs in 1 s, no finding" \
  "line_fuzzer: 1234 inputs in 1 s, no finding"
run "==4242== ERROR: libFuzzer: deadly signal" 1 1 \
  "check_fuzzer: 1234 inputs in 1 s, no finding" \
  "line_fuzzer failed (exit status 1)" "==4242== ERROR: libFuzzer"
run "" 77 1 "line_fuzzer failed (exit status 77)"
[ $failed = 0 ] && echo "fuzz/run.sh: each fuzzer judged by its exit status"
exit $failed
