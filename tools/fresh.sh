#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The project on a fresh machine: mmdebstrap makes a minimal Debian root of
# the named release (trixie by default), minbase and make, once, as a
# tarball; each check below runs, as mmdebstrap's hook, on a new root
# unpacked from it. Each README command, `make run`, `make`, `make install`
# and a plain cmake build with only cmake and g++, runs first on a pristine
# root with the committed tree in it; then, where `make run` ran, `make
# test` and every other target, one after another. Every make target must
# install what it needs itself; the suite builds with warnings as errors,
# as in CI.
#
#   sh tools/fresh.sh [RELEASE [FUZZ_SECONDS]]   (or: make test-fresh RELEASE=...)
#
# With FRESH=pristine, only what a pristine root alone can show: the README
# commands first, the .deb, and every target's needs installed, each found
# where it was looked for; not the targets themselves. That is for the
# Debian release of a machine that has just run every target itself.
#
# With DEB naming a release's .deb (make test-fresh DEB=...), piuparts
# installs and purges it on the pristine root. With FRESH=deb, only that,
# and autopkgtest runs the package's own tests on it, installed by apt on a
# root of its own: they are the same on every release, and run once.
#
# Needs root. Debian's packages come from the Debian archive that this
# machine's apt is set up to use (MIRROR=URL overrides it). Each step's
# full output is kept in build-fresh/RELEASE/logs/ (RELEASE-MODE/logs/ with
# a FRESH mode).

set -u

fail() {
  echo "test-fresh: $*" >&2
  exit 1
}

# The URL of the main Debian archive among this machine's apt sources (as
# named by the Release files that apt-get update has fetched).
debian_archive() {
  apt-get indextargets --format '$(ORIGIN)|$(LABEL)|$(REPO_URI)' \
    'Created-By: Packages' 2>/dev/null |
    awk -F'|' '$1 == "Debian" && $2 == "Debian" { print $3; exit }'
}

# Runs a command line in the project folder of the current root, with a
# clean environment, and ends it if it takes over half an hour.
in_root() {
  timeout -k 10 1800 chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "cd /root/bracket-check && $1"
}

# on_root FUNCTION: the function runs, as mmdebstrap's hook, on a root of
# its own: the pristine one unpacked afresh, with the tree in it. mmdebstrap
# mounts /dev, /proc and /sys in it, in a mount and PID namespace that ends
# with it, mounts and processes alike, and then deletes the root. The root
# is a mount point of its own, as a machine's root is, so that a test can
# make a mount namespace of its own in it.
on_root() {
  TMPDIR=$work mmdebstrap --quiet --mode=unshare --variant=custom --skip=update \
    --setup-hook='mount --bind "$1" "$1"' \
    --setup-hook='tar -x -f "$work/pristine.tar.gz" -C "$1" --exclude="./dev/*" &&
      cp -a "$work/tree" "$1/root/bracket-check"' \
    --customize-hook="sh \"\$script\" --hook $1 \"\$1\"" \
    "$release" /dev/null
}

# answers NAME COMMAND WHAT: runs the command in the current root with the
# README's line as standard input. Its standard output must be the README's
# dialogue, exactly, and its status 0; with WHAT strict, standard error must
# be empty too.
answers() {
  printf '(a+b)*[c-d]\n' | in_root "$2" >"$logs/$1.out" 2>"$logs/$1.err"
  status=$?
  printf 'Enter an algebraic expression : Balanced Parentheses\nValid expression\n' |
    cmp -s - "$logs/$1.out" && [ $status = 0 ] &&
    { [ "$3" != strict ] || [ ! -s "$logs/$1.err" ]; } && return
  echo "$2: status $status; standard output, then standard error:"
  od -c "$logs/$1.out"
  od -c "$logs/$1.err" | tail -n 20
  return 1
}

# logged NAME COMMAND: runs the command in the current root with its output
# in a log of its own, and shows the end of that log if it fails.
logged() {
  in_root "$2" >"$logs/$1.log" 2>&1 && return
  echo "$2 failed; the end of $logs/$1.log:"
  tail -n 20 "$logs/$1.log"
  return 1
}

# Each README command as the first one run on a fresh machine, each on a
# root of its own; `make run` on the root where the other targets run
# next. Whatever it installs it says on standard error, which is therefore
# not checked for `make run`.

first_make() {
  result=0
  logged make-first make || result=1
  answers make-first build/bracket-check strict || result=1
  return $result
}

first_install() {
  result=0
  logged install-first 'make install PREFIX=/tmp/prefix' || result=1
  answers install-first /tmp/prefix/bin/bracket-check strict || result=1
  test -f "$root/tmp/prefix/share/man/man1/bracket-check.1" || {
    echo "no manual page installed"
    result=1
  }
  return $result
}

# A packager's plain build with nothing but cmake and g++: the program is
# built, configure says in one line that GoogleTest's tests are listed as
# skipped, and ctest runs the rest and lists those, passing.
first_cmake() {
  result=0
  logged cmake-first-packages 'apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends cmake g++ </dev/null' || result=1
  logged cmake-first 'cmake -S . -B build && cmake --build build' || result=1
  answers cmake-first build/bracket-check strict || result=1
  said=$(grep -c '^-- GoogleTest not found' "$logs/cmake-first.log")
  [ "$said" = 1 ] || {
    echo "configure said $said times that GoogleTest was not found"
    result=1
  }
  logged cmake-first-ctest 'cd build && ctest' || result=1
  grep -q 'Test *#[0-9]*: binary \.* *Passed' \
    "$logs/cmake-first-ctest.log" &&
    grep -q 'program_tests (Skipped)' "$logs/cmake-first-ctest.log" || {
    echo "ctest without GoogleTest ran, and listed as skipped, not as it should:"
    tail -n 20 "$logs/cmake-first-ctest.log"
    result=1
  }
  return $result
}

# step NAME COMMAND...: runs the command, logs its output, and records the
# result and the time taken in the summary.
step() {
  name=$1
  shift
  log=$logs/$(echo "$name" | tr -c 'a-z0-9\n' '-').log
  step_start=$(date +%s)
  if "$@" </dev/null >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    echo "== $name failed; the end of $log:"
    tail -n 40 "$log"
  fi
  printf '  %-6s  %-36s %5d s\n' "$result" "$name" $(($(date +%s) - step_start)) |
    tee -a "$work/summary"
}

# The release's .deb, by Debian's own tools. piuparts installs it on the
# pristine root, purges it, and fails for any file left behind or of
# another package changed, any process left running, or any broken
# symbolic link. (Debian 12's piuparts does not yet know that Debian 13's
# debconf leaves its own folder behind.)
deb_piuparts() {
  piuparts --distribution="$release" --mirror="$mirror" \
    --basetgz="$work/pristine.tar.gz" --fail-on-broken-symlinks \
    --ignore=/var/cache/debconf/tmp.ci/ "$DEB"
}

# autopkgtest installs it with apt on a root of its own, and runs the
# package's own tests, debian/tests, as the committed tools/debian.sh
# writes them; any test that fails, is skipped, or writes to standard
# error fails it.
deb_autopkgtest() {
  cp -a "$work/tree" "$work/packaging" &&
    sh "$work/packaging/tools/debian.sh" --packaging "$work/packaging" &&
    on_root autopkgtest_hook
}
autopkgtest_hook() {
  autopkgtest --apt-upgrade --no-built-binaries "$DEB" "$work/packaging/" -- \
    chroot "$root"
}

# On one more pristine root, all the rest, one after another, `make run`
# first. After it, make test still finds what it installs, although the
# build folder was first configured without it.
the_rest() {
  strict="BRACKET_CHECK_WERROR=ON BRACKET_CHECK_NO_SKIP=ON"
  step "make run, first" answers run-first 'make run' lenient
  step "make test" in_root "$strict make test"
  if [ "$mode" = pristine ]; then
    step "every target's needs" in_root 'sh tools/needs.sh --all'
  else
    step "make run" answers run 'make run' strict
    step "make test-sanitize" in_root "$strict make test-sanitize"
    step "make lint" in_root "make lint"
    step "make fuzz (${fuzz_seconds} s)" \
      in_root "$strict make fuzz FUZZ_SECONDS=$fuzz_seconds"
    step "make install" in_root 'make install PREFIX=/tmp/prefix &&
      test -f /tmp/prefix/share/man/man1/bracket-check.1 &&
      printf "()\n" | /tmp/prefix/bin/bracket-check'
    step "make test-windows" in_root "$strict make test-windows"
    step "make test-debian" in_root "NO_SKIP=1 make test-debian"
    step "make bench" in_root "BRACKET_CHECK_WERROR=ON make bench BENCH_RUNS=20"
  fi
  # What it ran on.
  in_root 'for tool in g++ clang++ cmake clang-tidy cppcheck valgrind \
      x86_64-w64-mingw32-g++-posix wine; do
      command -v $tool >/dev/null &&
        WINEDEBUG=-all $tool --version | sed -n "/[0-9]/{s/^/  $tool: /;p;q;}"
    done
    dpkg-query -W -f "  GoogleTest: \${Version}\n" libgtest-dev
    dpkg-query -W -f "  debhelper: \${Version}\n" debhelper' >"$work/versions" || :
}

if [ "${1:-}" = --hook ]; then
  root=$3
  "$2"
  exit
fi

release=${1:-trixie}
fuzz_seconds=${2:-10}
mode=${FRESH:-}
case $mode in
'' | pristine) ;;
deb) [ -n "${DEB:-}" ] || fail "FRESH=deb checks the .deb that DEB names" ;;
*) fail "FRESH is pristine or deb, or empty for every target, not $FRESH" ;;
esac
if [ -n "${DEB:-}" ]; then
  [ -f "$DEB" ] || fail "no .deb at $DEB"
  DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
fi
[ "$(id -u)" = 0 ] ||
  fail "needs root, for mmdebstrap's roots and for chroot"
for tool in mmdebstrap piuparts autopkgtest chroot flock timeout; do
  command -v "$tool" >/dev/null || fail "needs $tool"
done
mirror=${MIRROR:-$(debian_archive)}
if [ -z "$mirror" ]; then
  apt-get update -q >/dev/null
  mirror=$(debian_archive)
fi
[ -n "$mirror" ] ||
  fail "no Debian archive in this machine's apt sources; set MIRROR=URL"

repo=$(cd "$(dirname "$0")/.." && pwd)
script=$repo/tools/fresh.sh
. "$repo/tools/checkout.sh"
work=$repo/build-fresh/$release${mode:+-$mode}
logs=$work/logs
# What the hooks, each a new run of this script, need to know.
export release fuzz_seconds mode DEB mirror script work logs
mkdir -p "$repo/build-fresh" || exit 1
# While build-fresh/lock is held, shared by each check, a check is
# running, and make clean leaves build-fresh alone; the lock of its folder
# lets checks of two releases, or modes, run side by side, not two of one.
exec 9>"$repo/build-fresh/lock"
flock -s -n 9 || fail "make clean is deleting build-fresh"
exec 8>"$work.lock"
flock -n 8 || fail "a check in $work is still running"
rm -rf --one-file-system "$work"
mkdir -p "$logs" || exit 1
# The files that a source tarball holds: the last commit's, with its
# .tarball-source, or an unpacked tarball's own.
source_tree "$repo" "$work/tree"

# dpkg does not sync each file that it writes to disk: a root lives for one
# check, and what a crash could lose, the check throws away anyway.
start=$(date +%s)
TMPDIR=$work mmdebstrap --mode=unshare --variant=minbase --include=make \
  --dpkgopt=force-unsafe-io "$release" "$work/pristine.tar.gz" "$mirror" \
  >"$logs/mmdebstrap.log" 2>&1 || {
  tail -n 20 "$logs/mmdebstrap.log"
  fail "mmdebstrap of $release failed"
}
boot=$(($(date +%s) - start))
version=$(tar -x -O -f "$work/pristine.tar.gz" ./etc/debian_version)
echo "root of Debian $version ($release) made in $boot s"

# Each README command first, each on a pristine root of its own; the .deb;
# then the rest.
: >"$work/summary"
if [ "$mode" != deb ]; then
  step "make, first" on_root first_make
  step "make install, first" on_root first_install
  step "cmake, with cmake and g++ only" on_root first_cmake
fi
if [ -n "${DEB:-}" ]; then
  step "piuparts on the .deb" deb_piuparts
fi
if [ "$mode" = deb ]; then
  step "autopkgtest on the .deb" deb_autopkgtest
fi
if [ "$mode" != deb ]; then
  on_root the_rest </dev/null ||
    echo "  FAILED  the root of make test, or what ran on it" >>"$work/summary"
fi

echo
echo "Fresh machine: Debian $version ($release), minbase and make;" \
  "commit $(printf %.7s "$commit")${mode:+, $mode}"
cat "$work/versions" 2>/dev/null
echo "  root made in $boot s"
cat "$work/summary"
echo "  in all $(($(date +%s) - start)) s"
failures=$(grep -c '^  FAILED' "$work/summary")
echo "$release: $(($(grep -c . "$work/summary") - failures)) passed, $failures failed"
[ "$failures" = 0 ]
