#!/bin/sh
# SPDX-License-Identifier: MIT
#
# texts_once.sh SOURCE: the program's texts are stated once for the tests,
# in tests/helpers/texts.hpp, and nowhere else in the tree but the program
# itself (src/) and what users read (README.md and the manual page, which
# the docs test holds to the program, and NEWS.md, which records what a
# release said); so that a reworded text cannot leave a check behind that
# still expects, or still writes, the old words. bench/floor.c, the floor
# that writes what a run writes, is measured and tests nothing.
set -u
source=$1
texts=$source/tests/helpers/texts.hpp
# The texts: the string literals of texts.hpp that start with a capital
# letter and hold a blank, without their line end.
grep -o '"[A-Z][^"]* [^"]*"' "$texts" | sed -e 's/^"//' -e 's/"$//' -e 's/\\n$//' >"${TMPDIR:-/tmp}/texts.$$"
trap 'rm -f "${TMPDIR:-/tmp}/texts.$$"' EXIT
[ "$(wc -l <"${TMPDIR:-/tmp}/texts.$$")" -ge 10 ] || {
  echo "$texts: fewer texts than the program writes"
  exit 1
}
found=$(cd "$source" && find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune \
  -o -type f -print | sed 's|^\./||' |
  grep -v -x -e 'src/.*' -e tests/helpers/texts.hpp -e README.md \
    -e docs/bracket-check.1.in -e NEWS.md -e bench/floor.c |
  tr '\n' '\0' | xargs -0 -r grep -l -F -f "${TMPDIR:-/tmp}/texts.$$")
[ -z "$found" ] || {
  echo "these files state texts of the program's again (take them from texts.hpp):"
  printf '%s\n' "$found"
  exit 1
}
echo "the program's texts are stated once for the tests, in tests/helpers/texts.hpp"
