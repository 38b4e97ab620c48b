#!/bin/sh
# SPDX-License-Identifier: MIT
#
# exits.sh STATUS PATTERN COMMAND...: passes when COMMAND exits with status
# STATUS and a line of its output (standard output and error together)
# matches the extended regular expression PATTERN. A check run where it
# must fail has to fail for the reason meant: its message alone, or its
# status alone, proves nothing. A COMMAND that cannot run here (status 77,
# where STATUS is another) is skipped, with status 77, which fails the test
# unless it is one that may be skipped.
set -u
status=$1
pattern=$2
shift 2
output=$("$@" 2>&1)
actual=$?
printf '%s\n' "$output"
if [ "$actual" = 77 ] && [ "$status" != 77 ]; then
  echo "exits.sh: skipped, as the check cannot run here"
  exit 77
fi
if [ "$actual" != "$status" ]; then
  echo "exits.sh: exit status $actual, not $status"
  exit 1
fi
if ! printf '%s\n' "$output" | grep -q -E -e "$pattern"; then
  echo "exits.sh: no line matches: $pattern"
  exit 1
fi
echo "exits.sh: exit status $status, and said why"
