#!/bin/sh
# SPDX-License-Identifier: MIT
#
# sh checkall.sh < FILE: bracket-check once for each line of FILE, each
# run after the number of its line. It goes on where a check was made
# (status 0) or a line was refused as too long (3), and stops at the end of
# the input (2), and on anything else: where bracket-check is not found,
# was killed, or the reader of this output has gone.
n=0
while n=$((n + 1)); printf 'line %d: ' $n; bracket-check
s=$?; [ $s = 0 ] || [ $s = 3 ]; do :; done
# The input is done, or a read failed (the last line says which); any
# other status is the last run's.
[ $s = 2 ] || exit $s
