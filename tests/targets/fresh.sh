#!/bin/sh
# SPDX-License-Identifier: MIT
#
# fresh.sh RELEASE (make test-fresh RELEASE=...): README's commands on a
# fresh Debian root (trixie, bookworm, ...): mmdebstrap makes a minimal one,
# minbase and make, once a day, and runs the check as its hook on a copy,
# with a clone of the last commit, in namespaces that end with it. In
# README's order, the first first: make install (its program answering as
# the build's does), make test (warnings as errors, no test skipped),
# README's examples on the installed program, make uninstall (leaving
# nothing); FRESH=quick, make install and uninstall alone. With DEB, a
# release's .deb, Debian's own checks as they are: piuparts on the pristine
# root; FRESH=deb adds autopkgtest, and leaves README's commands out.
# Needs root; the packages come from this machine's Debian archive
# (MIRROR=URL overrides it); the logs stay in build-fresh/RELEASE[-MODE]/.
set -u
fail() {
  echo "test-fresh: $*" >&2
  exit 1
}
# in_root COMMAND: the command, in the clone in the root, with a clean
# environment.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    BRACKET_CHECK_WERROR=ON BRACKET_CHECK_NO_SKIP=ON sh -c "cd /root/bracket-check && $1"
}
readme() {
  in_root 'make install' &&
    printf '(a]\n' | in_root build/bracket-check >"$work/built.out" &&
    printf '(a]\n' | in_root 'cd / && bracket-check' | cmp - "$work/built.out" || return 1
  if [ "$mode" != quick ]; then
    in_root 'make test' &&
      in_root 'sh tests/checks/examples.sh /usr/local/bin/bracket-check README.md docs/examples/checkall.sh' ||
      return 1
  fi
  in_root 'make uninstall' && [ ! -e "$root/usr/local/bin/bracket-check" ]
}
# (autopkgtest's own unshare backend would need subordinate ids for root.)
package() {
  autopkgtest --apt-upgrade --no-built-binaries "$DEB" "$work/tree/" -- chroot "$root"
}
# piuparts unpacks and mounts its root below the check's folder, in a
# mount and PID namespace that ends with it.
purged() {
  mkdir "$work/piuparts" && unshare --mount --propagation private --pid --fork --kill-child \
    piuparts --tmpdir="$work/piuparts" --distribution="$release" --mirror="$mirror" \
    --basetgz="$pristine" --fail-on-broken-symlinks --ignore=/var/cache/debconf/tmp.ci/ "$DEB"
}
# on_root FUNCTION: the function as mmdebstrap's hook on a root of its own,
# the pristine one unpacked afresh, a mount point, as a machine's root is.
on_root() {
  export hooked=$1
  TMPDIR=$work mmdebstrap --quiet --mode=unshare --variant=custom --skip=update \
    --setup-hook='mount --bind "$1" "$1"' \
    --setup-hook='tar -x -f "$pristine" -C "$1" --exclude="./dev/*" && cp -a "$work/tree" "$1/root/bracket-check"' \
    --customize-hook='sh "$script" --hook "$hooked" "$1"' "$release" /dev/null
}
# step NAME COMMAND...: the command, its output in NAME.log, its result and
# time in the summary.
step() {
  began=$(date +%s) name=$1
  shift
  "$@" </dev/null >"$work/$name.log" 2>&1 && result=passed || {
    result=FAILED
    echo "== $name failed; the end of $work/$name.log:" && tail -n 40 "$work/$name.log"
  }
  printf '  %-6s  %-30s %5d s\n' "$result" "$name" $(($(date +%s) - began)) | tee -a "$work/summary"
}
# Within a hook: fresh.sh --hook FUNCTION ROOT.
[ "${1:-}" != --hook ] || {
  root=$3 && $2
  exit
}
release=${1:-trixie}
mode=${FRESH:-}
case $release in
'' | *[!a-z0-9]*) fail "RELEASE is the name of a Debian release, such as trixie, not $release" ;;
esac
case $mode in
'' | quick | deb) ;;
*) fail "FRESH is quick or deb, or empty for README's commands, not $mode" ;;
esac
[ "$mode" != deb ] || [ -n "${DEB:-}" ] || fail "FRESH=deb checks the .deb that DEB names"
if [ -n "${DEB:-}" ]; then
  [ -f "$DEB" ] || fail "no .deb at $DEB"
  DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
fi
[ "$(id -u)" = 0 ] || fail "needs root, for mmdebstrap's roots and for chroot"
mirror=${MIRROR:-$(apt-get indextargets --format '$(ORIGIN)|$(LABEL)|$(REPO_URI)' 'Created-By: Packages' |
  awk -F'|' '$1 == "Debian" && $2 == "Debian" { print $3; exit }')}
[ -n "$mirror" ] || fail "no Debian archive in this machine's apt sources (apt-get update first?); set MIRROR=URL"
repo=$(cd "$(dirname "$0")/../.." && pwd)
script=$repo/tests/targets/fresh.sh
work=$repo/build-fresh/$release${mode:+-$mode}
pristine=$repo/build-fresh/$release.tar.gz
# What the hooks, each a new run of this script, need to know.
export mode DEB script work pristine
rm -rf --one-file-system "$work" && mkdir -p "$work" || exit 1
trap 'rm -rf --one-file-system "$work/piuparts" "$work/tree"' EXIT
git -C "$repo" clone -q --no-hardlinks "$repo" "$work/tree" || fail "cannot clone $repo"

# The pristine root, made once a day for the release and shared by its
# checks: one that another check is making is waited for.
exec 7>"$pristine.lock"
flock 7
if [ -z "$(find "$pristine" -mmin -1440 2>/dev/null)" ]; then
  # (mmdebstrap tells a tarball by the end of its name.)
  TMPDIR=$work mmdebstrap --quiet --mode=unshare --variant=minbase --include=make \
    --dpkgopt=force-unsafe-io --skip=cleanup/apt/lists "$release" "$pristine.new.tar.gz" "$mirror" \
    >"$work/mmdebstrap.log" 2>&1 7>&- && mv "$pristine.new.tar.gz" "$pristine" || {
    tail -n 20 "$work/mmdebstrap.log"
    fail "mmdebstrap of $release failed"
  }
fi
exec 7>&-
echo "Fresh machine: Debian $(tar -x -O -f "$pristine" ./etc/debian_version) ($release)," \
  "minbase and make; commit $(git -C "$repo" rev-parse --short HEAD)${mode:+, $mode}"
: >"$work/summary"
[ "$mode" = deb ] || step readme on_root readme
[ -z "${DEB:-}" ] || step piuparts purged
[ "$mode" != deb ] || step autopkgtest on_root package
! grep -q '^  FAILED' "$work/summary"
