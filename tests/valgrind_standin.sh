#!/bin/sh
# SPDX-License-Identifier: MIT
#
# A stand-in for valgrind, for the test of memcheck.sh itself: it fails to
# start the program as valgrind itself may, then or else runs it as
# valgrind would, finding nothing.
#   STANDIN_FAILS=debug-info: on a program with debug info, as valgrind
#     3.19 fails on clang 14's DWARF 5;
#   STANDIN_FAILS=always: on any program.
set -u
for program; do :; done # the last argument
case ${STANDIN_FAILS:-} in
always)
  echo "valgrind: failed to start tool 'memcheck' for platform 'amd64-linux'" >&2
  exit 1
  ;;
debug-info)
  if readelf -S -W "$program" | grep -q ' \.debug_info '; then
    echo "### unhandled dwarf2 abbrev form code 0x25" >&2
    echo "valgrind: Failed to read debug info: I can't recover." >&2
    exit 1
  fi
  ;;
esac
exec "$program"
