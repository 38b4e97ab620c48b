#!/bin/sh
# SPDX-License-Identifier: MIT
#
# distcheck.sh (make distcheck), as GNU's distcheck: the source tarball,
# unpacked afresh, builds, installs under a DESTDIR the program and its
# manual page and nothing else, uninstalls leaving nothing, and packs
# itself again to the same bytes; its suite runs on the fresh machine
# (make test-fresh), which is made of the tarball's files. And the
# tarball's bytes are the commit's whatever the git settings of whoever
# packs it: a clone that converts line ends (core.autocrlf) packs the same
# bytes; and a packager's git import of the tarball packs itself, and that
# tarball itself again.
set -eu
fail() {
  echo "distcheck: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/../.." && pwd)
tarball=$(sh "$repo/tools/dist.sh")
name=$(basename "$tarball" .tar.gz)
check=$repo/build-release/distcheck
trap 'rm -rf "$check"' EXIT
rm -rf "$check" && mkdir -p "$check/tree"
tar -x -z -f "$tarball" -C "$check/tree"
cd "$check/tree/$name"
make
# Under whatever prefix, bindir or mandir make was given.
make install DESTDIR="$check/staged"
installed=$(cd "$check/staged" && find . ! -type d | sort)
[ "$(printf '%s\n' "$installed" | grep -c -e '/bin/bracket-check$' -e '/man1/bracket-check\.1$')" = 2 ] &&
  [ "$(printf '%s\n' "$installed" | wc -l)" = 2 ] ||
  fail "make install put in the program and its manual page, and nothing else? It put in: $installed"
make uninstall DESTDIR="$check/staged"
left=$(find "$check/staged" ! -type d)
[ -z "$left" ] || fail "make uninstall left $left"
env -u SOURCE_DATE_EPOCH sh tools/dist.sh "$check/again.tar.gz" >/dev/null
cmp "$check/again.tar.gz" "$tarball" || fail "the unpacked tarball packs itself to other bytes"

if [ -e "$repo/.git" ]; then
  git -c core.autocrlf=true clone -q "$repo" "$check/crlf"
  env -u SOURCE_DATE_EPOCH sh "$check/crlf/tools/dist.sh" "$check/crlf.tar.gz" >/dev/null
  cmp "$check/crlf.tar.gz" "$tarball" || fail "a clone with core.autocrlf=true packs other bytes"
fi
mkdir "$check/import" "$check/reimport"
tar -x -z -f "$tarball" -C "$check/import"
(cd "$check/import/$name" && git init -q && git add -A &&
  git -c user.name=packager -c user.email=packager@bracket-check.invalid commit -q -m import)
env -u SOURCE_DATE_EPOCH sh "$check/import/$name/tools/dist.sh" "$check/import.tar.gz" >/dev/null
tar -x -z -f "$check/import.tar.gz" -C "$check/reimport"
env -u SOURCE_DATE_EPOCH sh "$check/reimport/$name/tools/dist.sh" "$check/reimport.tar.gz" >/dev/null
cmp "$check/import.tar.gz" "$check/reimport.tar.gz" ||
  fail "a git import of the tarball makes a tarball that does not pack itself again"
echo "distcheck: $(basename "$tarball") is ready"
