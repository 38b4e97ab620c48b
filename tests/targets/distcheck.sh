#!/bin/sh
# SPDX-License-Identifier: MIT
#
# distcheck.sh (make distcheck), as GNU's distcheck: the source tarball,
# unpacked afresh, builds, installs under a DESTDIR the program and its
# manual page and nothing else, and uninstalls leaving nothing; and a clone
# that converts line ends (core.autocrlf) packs the same bytes.
set -eu
fail() {
  echo "distcheck: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/../.." && pwd)
tarball=$(sh "$repo/tools/release.sh" --dist)
name=$(basename "$tarball" .tar.gz)
check=$repo/build-release/distcheck
trap 'rm -rf "$check"' EXIT
rm -rf "$check" && mkdir -p "$check/tree"
tar -x -z -f "$tarball" -C "$check/tree"
cd "$check/tree/$name"
make
make install DESTDIR="$check/staged"
installed=$(cd "$check/staged" && find . ! -type d | sort)
[ "$(printf '%s\n' "$installed" | grep -c -e '/bin/bracket-check$' -e '/man1/bracket-check\.1$')" = 2 ] &&
  [ "$(printf '%s\n' "$installed" | wc -l)" = 2 ] ||
  fail "make install put in the program and its manual page, and nothing else? It put in: $installed"
make uninstall DESTDIR="$check/staged"
left=$(find "$check/staged" ! -type d)
[ -z "$left" ] || fail "make uninstall left $left"

git -c core.autocrlf=true clone -q "$repo" "$check/crlf"
cmp "$(sh "$check/crlf/tools/release.sh" --dist 2>/dev/null)" "$tarball" ||
  fail "a clone with core.autocrlf=true packs other bytes"
echo "distcheck: $(basename "$tarball") is ready"
