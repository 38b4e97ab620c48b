#!/bin/sh
# SPDX-License-Identifier: MIT
#
# fresh.sh RELEASE (make test-fresh RELEASE=...): the source tarball's tree
# on fresh roots of that Debian release (trixie, bookworm, ...), as a
# newcomer's machine. mmdebstrap makes a minimal root, minbase and make,
# once, as a tarball, with apt's package lists, as an installed machine
# has them (each apt-get update then fetches only what changed); each step
# runs, as mmdebstrap's hook, on a root of its own unpacked from it, in a
# mount and PID namespace that ends with it, and mmdebstrap deletes the
# root. Every make target must install what it needs itself; the suite
# runs with warnings as errors, as in CI.
#
# - README's commands first, each on a root of its own: `make install`,
#   and a plain cmake build with nothing but cmake and g++, whose ctest
#   lists GoogleTest's tests as skipped; each program so made then gives
#   what the README's examples show. Then, on the root of `make install`,
#   `make run` (whose needs, and build, are make install's), `make test`,
#   `make test-windows` and `make test-debian`, and every target's needs
#   installed, each found where it was looked for.
# - FRESH=pristine: only `make run` first: for the Debian release of a
#   machine that runs every target itself, and the other of README's two
#   first commands.
# - DEB naming a release's .deb: piuparts installs and purges it on the
#   pristine root, and fails for any file left behind or of another package
#   changed, any process left running, any broken symbolic link. FRESH=deb:
#   only that, and autopkgtest, which installs it with apt on a root of its
#   own and runs the package's tests, debian/tests.
#
# Needs root. Debian's packages come from the Debian archive that this
# machine's apt uses (MIRROR=URL overrides it). Each step's output is kept
# in build-fresh/RELEASE[-MODE]/logs/.
set -u
fail() {
  echo "test-fresh: $*" >&2
  exit 1
}

# in_root COMMAND: the command, in the project folder of the current root,
# with a clean environment; ended if it takes over half an hour.
in_root() {
  timeout -k 10 1800 chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "cd /root/bracket-check && $1"
}
strict="BRACKET_CHECK_WERROR=ON BRACKET_CHECK_NO_SKIP=ON"

# on_root FUNCTION: the function, as mmdebstrap's hook, on a root of its
# own: the pristine one unpacked afresh, with the tree in it. The root is a
# mount point, as a machine's root is, so that a test can make a mount
# namespace of its own in it.
on_root() {
  TMPDIR=$work mmdebstrap --quiet --mode=unshare --variant=custom --skip=update \
    --setup-hook='mount --bind "$1" "$1"' \
    --setup-hook='tar -x -f "$pristine" -C "$1" --exclude="./dev/*" &&
      tar -x -z -f "$work/source.tar.gz" -C "$1/root" && mv "$1"/root/bracket-check-* "$1/root/bracket-check"' \
    --customize-hook="sh \"\$script\" --hook $1 \"\$1\"" \
    "$release" /dev/null
}

# The steps, each a function run as a hook: `make install` first (or
# `make run`, for FRESH=pristine), whose program then answers as the
# README's examples show, and on the same root, the rest, each a step of
# its own.
the_rest() {
  if [ "$mode" = pristine ]; then
    step "make run, first" run_first
    return 0
  fi
  step "make install, first" install_first
  step "make run" run_first
  step "make test" in_root "$strict make test"
  step "make test-windows" in_root "$strict make test-windows"
  step "make test-debian" in_root "$strict make test-debian"
  step "every target's needs" in_root 'sh tools/needs.sh --all'
}
run_first() {
  printf '(a]\n' | in_root 'make run' >"$logs/run.out" &&
    printf '(a]\n' | in_root build/bracket-check | cmp - "$logs/run.out" &&
    in_root 'sh tests/checks/examples.sh build/bracket-check README.md docs/examples/checkall.sh'
}
install_first() {
  in_root 'make install PREFIX=/tmp/prefix' &&
    in_root 'sh tests/checks/examples.sh /tmp/prefix/bin/bracket-check README.md docs/examples/checkall.sh' &&
    in_root 'test -f /tmp/prefix/share/man/man1/bracket-check.1'
}
cmake_first() {
  in_root 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends cmake g++ </dev/null' &&
    in_root 'cmake -S . -B build && cmake --build build' >"$logs/cmake.out" 2>&1 &&
    in_root 'sh tests/checks/examples.sh build/bracket-check README.md docs/examples/checkall.sh' || return 1
  said=$(grep -c '^-- GoogleTest not found' "$logs/cmake.out")
  [ "$said" = 1 ] || fail "configure said $said times that GoogleTest was not found"
  in_root 'cd build && ctest' >"$logs/ctest.out" 2>&1 &&
    grep -q 'Test *#[0-9]*: binary \.* *Passed' "$logs/ctest.out" &&
    grep -q 'program_tests (Skipped)' "$logs/ctest.out" ||
    fail "ctest without GoogleTest did not run and list as skipped as it should: $(tail -n 20 "$logs/ctest.out")"
}
# piuparts unpacks and mounts its root below the check's folder, in a
# mount and PID namespace that ends with it; what it leaves when it is
# killed, the trap below removes. (Debian 12's piuparts does not yet know
# that Debian 13's debconf leaves its own folder behind.)
deb_piuparts() {
  mkdir -p "$work/piuparts" &&
    unshare --mount --propagation private --pid --fork --kill-child \
      piuparts --tmpdir="$work/piuparts" --distribution="$release" --mirror="$mirror" \
      --basetgz="$pristine" --fail-on-broken-symlinks \
      --ignore=/var/cache/debconf/tmp.ci/ "$DEB"
}
# (autopkgtest's own unshare backend would need subordinate ids for root.)
deb_autopkgtest() {
  mkdir "$work/packaging" && tar -x -z -f "$work/source.tar.gz" -C "$work/packaging" &&
    on_root autopkgtest_hook
}
autopkgtest_hook() {
  autopkgtest --apt-upgrade --no-built-binaries "$DEB" "$work"/packaging/bracket-check-*/ -- \
    chroot "$root"
}

# step NAME COMMAND...: the command, its output in a log of its own, its
# result and time in the summary.
step() {
  name=$1
  shift
  log=$logs/$(echo "$name" | tr -c 'a-z0-9\n' '-').log
  began=$(date +%s)
  if run "$@" </dev/null >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    echo "== $name failed; the end of $log:"
    tail -n 40 "$log"
  fi
  printf '  %-6s  %-40s %5d s\n' "$result" "$name" $(($(date +%s) - began)) | tee -a "$work/summary"
}

# run COMMAND...: the command (or a function of this script's), in a
# session of its own, waited for, so that the signal trap below can end it.
# Within a hook it runs as it is: the check's trap ends the session of the
# mmdebstrap that runs the hook.
run() {
  if [ -n "${hook:-}" ]; then
    "$@"
    return
  fi
  setsid sh "$script" --call "$@" &
  child=$!
  wait "$child"
  status=$?
  child=
  return $status
}

if [ "${1:-}" = --call ]; then
  shift
  "$@"
  exit
fi
if [ "${1:-}" = --hook ]; then
  hook=$2
  root=$3
  "$2"
  exit
fi

release=${1:-trixie}
mode=${FRESH:-}
# A release's name is a plain name: it names the check's folder.
case $release in
'' | *[!a-z0-9]*) fail "RELEASE is the name of a Debian release, such as trixie, not $release" ;;
esac
case $mode in
'' | pristine) ;;
deb) [ -n "${DEB:-}" ] || fail "FRESH=deb checks the .deb that DEB names" ;;
*) fail "FRESH is pristine or deb, or empty for every step, not $FRESH" ;;
esac
if [ -n "${DEB:-}" ]; then
  [ -f "$DEB" ] || fail "no .deb at $DEB"
  DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
fi
[ "$(id -u)" = 0 ] || fail "needs root, for mmdebstrap's roots and for chroot"
for tool in mmdebstrap piuparts autopkgtest chroot flock timeout unshare; do
  command -v "$tool" >/dev/null || fail "needs $tool"
done
# The main Debian archive among this machine's apt sources.
debian_archive() {
  apt-get indextargets --format '$(ORIGIN)|$(LABEL)|$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
    awk -F'|' '$1 == "Debian" && $2 == "Debian" { print $3; exit }'
}
mirror=${MIRROR:-$(debian_archive)}
[ -n "$mirror" ] || { apt-get update -q >/dev/null && mirror=$(debian_archive); }
[ -n "$mirror" ] || fail "no Debian archive in this machine's apt sources; set MIRROR=URL"

repo=$(cd "$(dirname "$0")/../.." && pwd)
script=$repo/tests/targets/fresh.sh
work=$repo/build-fresh/$release${mode:+-$mode}
logs=$work/logs
# What the hooks, each a new run of this script, need to know.
export release mode DEB mirror script work logs pristine
mkdir -p "$repo/build-fresh" || exit 1
# While build-fresh/lock is held, shared by each check, make clean leaves
# build-fresh alone; the lock of its folder lets checks of two releases,
# or modes, run side by side, not two of one.
exec 9>"$repo/build-fresh/lock"
flock -s -n 9 || fail "make clean is deleting build-fresh"
exec 8>"$work.lock"
flock -n 8 || fail "a check in $work is still running"
rm -rf --one-file-system "$work"
mkdir -p "$logs" || exit 1
trap 'rm -rf --one-file-system "$work/piuparts"' EXIT
# A signal to this script, alone or with its group, ends the running
# command's session too, and waits for it to be gone: a shell runs a trap
# only once its foreground command has ended, which could be half an hour,
# so each command runs in the background, in a session of its own (run).
child=
trap 'if [ -n "$child" ]; then kill -TERM -"$child" 2>/dev/null; wait "$child"; fi; exit 1' INT TERM

sh "$repo/tools/dist.sh" "$work/source.tar.gz" >/dev/null || exit 1

# The pristine root, a tarball, is made once for the release and shared
# by its checks, whatever their mode, for twelve hours: one that another
# check of the release is making, as CI's run side by side, is waited for.
start=$(date +%s)
pristine=$repo/build-fresh/$release.tar.gz
# (mmdebstrap tells a tarball by the name's end.)
making=$repo/build-fresh/$release.making.tar.gz
exec 7>"$pristine.lock"
until flock -n 7; do sleep 1; done
if [ -n "$(find "$pristine" -mmin -720 2>/dev/null)" ]; then
  made="taken as another check of it made it"
else
  rm -f "$pristine" "$making"
  # (Not given the lock's descriptor: apt hands mmdebstrap's hooks the
  # lowest free ones, and a shell takes no number past 9.)
  run env TMPDIR="$work" mmdebstrap --mode=unshare --variant=minbase --include=make \
    --dpkgopt=force-unsafe-io --skip=cleanup/apt/lists "$release" "$making" "$mirror" \
    >"$logs/mmdebstrap.log" 2>&1 7>&- && mv "$making" "$pristine" || {
    tail -n 20 "$logs/mmdebstrap.log"
    fail "mmdebstrap of $release failed"
  }
  made="made in $(($(date +%s) - start)) s"
fi
exec 7>&-
version=$(tar -x -O -f "$pristine" ./etc/debian_version)
echo "root of Debian $version ($release) $made"

: >"$work/summary"
if [ "$mode" = '' ]; then
  step "cmake, with cmake and g++ only" on_root cmake_first
fi
if [ -n "${DEB:-}" ]; then
  step "piuparts on the .deb" deb_piuparts
fi
if [ "$mode" = deb ]; then
  step "autopkgtest on the .deb" deb_autopkgtest
else
  run on_root the_rest || echo "  FAILED  the root of the first make command, or what ran on it" >>"$work/summary"
fi

echo "Fresh machine: Debian $version ($release), minbase and make;" \
  "$(tar -x -z -O -f "$work/source.tar.gz" --wildcards '*/.tarball-source' | sed -n 's/^commit: \(.......\).*/commit \1/p')${mode:+, $mode}"
cat "$work/summary"
echo "  in all $(($(date +%s) - start)) s"
failures=$(grep -c '^  FAILED' "$work/summary")
echo "$release: $(($(grep -c . "$work/summary") - failures)) passed, $failures failed"
[ "$failures" = 0 ]
