#!/bin/sh
# SPDX-License-Identifier: MIT
#
# test-reproducible.sh (make test-reproducible): the release made again
# from its source tarball is the same bytes: by make release in the
# tarball unpacked beside itself, under a path with a space and umask 077,
# which gives the release's SHA256SUMS (or, where none is made here, is the
# release); then by reprotest, that build its control, under every
# variation it makes here but another user, with /usr/local full, and
# diffoscope to show a difference. Each build has a builder's
# SOURCE_DATE_EPOCH, TAR_OPTIONS, GZIP, ZIPOPT, TZ and LC_ALL of its own. It
# needs root, or user namespaces.
set -eu
fail() {
  echo "test-reproducible: $*" >&2
  exit 1
}

# --usr-local COMMAND...: COMMAND in a mount namespace of its own whose
# /usr/local holds a file in each folder that dpkg's .buildinfo reports on.
if [ "${1:-}" = --usr-local ]; then
  if [ -z "${IN_NAMESPACE:-}" ]; then
    namespace="unshare --mount --propagation private"
    [ "$(id -u)" = 0 ] || namespace="unshare --user --map-root-user --mount --propagation private"
    IN_NAMESPACE=1 exec $namespace sh "$0" "$@"
  fi
  mount -t tmpfs tmpfs /usr/local
  for folder in bin etc include lib sbin; do
    mkdir "/usr/local/$folder" && echo "a file of the builder's" >"/usr/local/$folder/file"
  done
  shift
  exec "$@"
fi

script=$(cd "$(dirname "$0")" && pwd)/test-reproducible.sh
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=$repo/build-release
check=$out/reprotest
trap 'rm -rf "$check"' EXIT
rm -rf "$check" && mkdir -p "$check/source path"
tarball=$(sh "$repo/tools/release.sh" --dist)
name=$(basename "$tarball" .tar.gz)
# The tarball unpacked beside itself, as a rebuilder downloads and unpacks
# it: a tree that has no commit to pack takes the tarball beside it.
cp "$tarball" "$check/source path/" && tar -x -z -f "$tarball" -C "$check/source path"
source="$check/source path/$name"
# Each build has an environment of the builder's that would change the
# files' bytes, were it let in: a date, tar's and gzip's and zip's options,
# a time zone and a locale, each other for the two builds.
(cd "$source" && umask 077 &&
  env SOURCE_DATE_EPOCH=1700000000 TAR_OPTIONS=--exclude=LICENSE GZIP=-1 ZIPOPT=-0 \
    TZ=Pacific/Chatham LC_ALL=C.UTF-8 make release) >"$check/log" 2>&1 || {
  tail -n 30 "$check/log"
  fail "make release failed in the unpacked tarball"
}
if [ -f "$out/SHA256SUMS" ]; then
  cmp "$out/SHA256SUMS" "$source/build-release/SHA256SUMS" ||
    fail "the release made from its source tarball has other SHA256SUMS than $out/SHA256SUMS"
  echo "the source tarball, unpacked elsewhere, makes the release's SHA256SUMS"
else
  # No release is made here yet: this one, made from the source tarball as
  # make release makes it, is the release.
  mkdir -p "$out" && cp "$source/build-release/SHA256SUMS" "$source"/build-release/bracket-check* "$out/" ||
    fail "the release cannot be put in $out"
  echo "no release was made here: the one made from the source tarball is now in $out"
fi
# reprotest's control is that build: its files where reprotest keeps a
# build's, and the tree left as it was unpacked, beside the tarball.
control=$check/control/source-root/$name/build-release
mkdir -p "$control"
mv "$source/build-release/SHA256SUMS" "$source"/build-release/bracket-check* "$control/"
rm -rf "$source/build-release"
(cd "$check/source path" &&
  reprotest --min-cpus=2 --vary=-user_group --store-dir "$check/store" \
    --control-build "$check/control" -c "cd $name && env SOURCE_DATE_EPOCH=1600000000 \
      TAR_OPTIONS=--exclude=README.md GZIP=-9 ZIPOPT=-1 TZ=America/St_Johns LC_ALL=POSIX \
      sh '$script' --usr-local make release" . \
    "$name/build-release/SHA256SUMS $name/build-release/bracket-check*") ||
  fail "reprotest's build of the release differs (diffoscope says where, above)"
echo "reprotest: the release is the same bytes under every variation, /usr/local full of files"
