#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The project on a fresh machine: builds a minimal Debian root of the named
# release (trixie by default) with debootstrap, adding only make, once. Each
# README command, `make run`, `make`, `make install` and a plain cmake build
# with only cmake and g++, then runs first on a pristine copy of that root
# with the committed tree in it; then, where `make run` ran, `make test`
# and every other target, one after another. Every make target must install
# what it needs itself; the suite builds with warnings as errors, as in CI.
#
#   sh tools/fresh.sh [RELEASE [FUZZ_SECONDS]]   (or: make test-fresh RELEASE=...)
#
# With FRESH=pristine, only what a pristine root alone can show: the README
# commands first, the .deb, and every target's needs installed, each found
# where it was looked for; not the targets themselves. That is for the
# Debian release of a machine that has just run every target itself.
#
# With DEB naming a release's .deb (make test-fresh DEB=...), one more
# pristine root installs it as a user does, with apt-get, runs it, finds
# its manual page, and purges it, which must leave nothing behind.
#
# Needs root. Debian's packages come from the Debian archive that this
# machine's apt is set up to use (MIRROR=URL overrides it). Everything,
# debootstrap included, runs in a mount and PID namespace of its own, so no
# mount outlives the check or is seen outside it; a root is deleted only
# once nothing is mounted in it. Each step's full output is kept in
# build-fresh/RELEASE/logs/.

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

# new_root NAME: a copy of the pristine root, with the committed tree in it,
# becomes the current root. It is a mount point of its own, as a machine's
# root is, so that a test can make a mount namespace of its own in it.
new_root() {
  root=$work/$1
  cp -a "$work/pristine" "$root" && mount --bind "$root" "$root" &&
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
    mkdir "$root/root/bracket-check" &&
    tar -x -f "$work/tree.tar" -C "$root/root/bracket-check"
}

# Unmounts what new_root mounted, then deletes the current root; one that
# still has anything mounted on it or in it is left for the end of the check.
drop_root() {
  umount -R "$root/dev" 2>/dev/null
  umount "$root/proc" 2>/dev/null
  umount "$root" 2>/dev/null
  if grep -q -e " $root/" -e " $root " /proc/self/mounts; then
    echo "test-fresh: $root still has mounts; it is deleted at the end"
    return
  fi
  rm -rf --one-file-system "$root"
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
  new_root make-first || return 1
  result=0
  logged make-first make || result=1
  answers make-first build/bracket-check strict || result=1
  drop_root
  return $result
}

first_install() {
  new_root install-first || return 1
  result=0
  logged install-first 'make install PREFIX=/tmp/prefix' || result=1
  answers install-first /tmp/prefix/bin/bracket-check strict || result=1
  test -f "$root/tmp/prefix/share/man/man1/bracket-check.1" || {
    echo "no manual page installed"
    result=1
  }
  drop_root
  return $result
}

# A packager's plain build with nothing but cmake and g++: the program is
# built, configure says in one line that GoogleTest's tests are listed as
# skipped, and ctest runs the rest and lists those, passing.
first_cmake() {
  new_root cmake-first || return 1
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
  drop_root
  return $result
}

# step NAME COMMAND...: runs the command, logs its output, and records the
# result and the time taken.
step() {
  name=$1
  shift
  log=$logs/$(echo "$name" | tr -c 'a-z0-9\n' '-').log
  step_start=$(date +%s)
  steps=$((steps + 1))
  if "$@" </dev/null >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    failures=$((failures + 1))
    echo "== $name failed; the end of $log:"
    tail -n 40 "$log"
  fi
  line=$(printf '  %-6s  %-32s %5d s' "$result" "$name" $(($(date +%s) - step_start)))
  echo "$line"
  summary="$summary$line
"
}

# The release's .deb, installed from a file by apt-get, beside man-db to
# find its manual page with; then purged, leaving every file under /usr,
# /etc, /opt and dpkg's records as before.
deb_installed() {
  new_root deb || return 1
  cp "$DEB" "$root/tmp/" || return 1
  result=0
  logged deb-man-db 'apt-get update -q && DEBIAN_FRONTEND=noninteractive \
    apt-get install -q -y --no-install-recommends man-db </dev/null' || result=1
  files='find /usr /etc /opt /var/lib/dpkg/info | sort'
  logged deb-install "$files >/tmp/before && cd /tmp &&
    apt-get install -q -y ./$(basename "$DEB") </dev/null" || result=1
  answers deb-run bracket-check strict || result=1
  logged deb-man 'man -w bracket-check | grep -x /usr/share/man/man1/bracket-check.1.gz' ||
    result=1
  logged deb-purge "apt-get purge -q -y bracket-check </dev/null && $files >/tmp/after &&
    diff /tmp/before /tmp/after" || result=1
  drop_root
  return $result
}

# The check itself, as PID 1 of a new PID namespace in a new mount namespace.
inside() {
  release=$1 mirror=$2 work=$3 fuzz_seconds=$4 mode=$5
  logs=$work/logs
  mount --make-rprivate / || exit 1

  start=$(date +%s)
  debootstrap --variant=minbase --include=make "$release" "$work/pristine" \
    "$mirror" >"$logs/debootstrap.log" 2>&1 || {
    tail -n 20 "$logs/debootstrap.log"
    fail "debootstrap of $release failed"
  }
  boot=$(($(date +%s) - start))
  version=$(cat "$work/pristine/etc/debian_version")
  echo "root of Debian $version ($release) built in $boot s"

  steps=0
  failures=0
  summary=
  # Each README command first, each on a pristine root of its own.
  step "make, first" first_make
  step "make install, first" first_install
  step "cmake, with cmake and g++ only" first_cmake
  if [ -n "${DEB:-}" ]; then
    step "the release's .deb" deb_installed
  fi

  # Then all the rest, one after another on one more pristine root, where
  # `make run` comes first. After it, make test still finds what it
  # installs, although the build folder was first configured without it.
  new_root root || exit 1
  strict="BRACKET_CHECK_WERROR=ON BRACKET_CHECK_NO_SKIP=ON"
  step "make run, first" answers run-first 'make run' lenient
  step "make test" in_root "$strict make test"
  if [ "$mode" = pristine ]; then
    step "every target's needs" in_root 'sh tools/needs.sh --all'
  else
    all_targets
  fi
  summarise
}

# Every other target, on the root where make test ran.
all_targets() {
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
}

# What was run, and on what.
summarise() {
  echo
  echo "Fresh machine: Debian $version ($release)," \
    "minbase and make; commit $(cat "$work/commit")${mode:+, $mode}"
  in_root 'for tool in g++ clang++ cmake clang-tidy cppcheck valgrind \
      x86_64-w64-mingw32-g++-posix wine; do
      command -v $tool >/dev/null &&
        WINEDEBUG=-all $tool --version | sed -n "/[0-9]/{s/^/  $tool: /;p;q;}"
    done
    dpkg-query -W -f "  GoogleTest: \${Version}\n" libgtest-dev
    dpkg-query -W -f "  debhelper: \${Version}\n" debhelper'
  drop_root
  echo "  root built in $boot s"
  printf '%s' "$summary"
  echo "  in all $(($(date +%s) - start)) s"
  echo "$release: $((steps - failures)) passed, $failures failed"
  [ "$failures" = 0 ]
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
  exit
fi

release=${1:-trixie}
case ${FRESH:-} in
'' | pristine) ;;
*) fail "FRESH is pristine, or empty for every target, not $FRESH" ;;
esac
if [ -n "${DEB:-}" ]; then
  [ -f "$DEB" ] || fail "no .deb at $DEB"
  DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
  export DEB
fi
[ "$(id -u)" = 0 ] ||
  fail "needs root, to build a Debian root with debootstrap and mount in it"
for tool in debootstrap unshare setpriv chroot flock timeout; do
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
. "$repo/tools/checkout.sh"
work=$repo/build-fresh/$release
mkdir -p "$repo/build-fresh" || exit 1
# The locks pass to the namespace's every process: while build-fresh/lock
# is held, shared by each check, a check or the end of a killed one is
# still running, and make clean leaves build-fresh alone; one release's
# lock lets checks of two releases run side by side, not two of one.
exec 9>"$repo/build-fresh/lock"
flock -s -n 9 || fail "make clean is deleting build-fresh"
exec 8>"$repo/build-fresh/$release.lock"
flock -n 8 || fail "a fresh-machine check of $release is still running"
rm -rf --one-file-system "$work"
mkdir -p "$work/logs" || exit 1
# The last commit, in a checkout, with the .tarball-source that its source
# tarball would have; elsewhere (an unpacked tarball, even one inside a
# checkout), the files that the tarball lists.
if checkout "$repo"; then
  git -C "$repo" archive -o "$work/tree.tar" HEAD &&
    git -C "$repo" rev-parse --short HEAD >"$work/commit" &&
    mkdir "$work/tree" && tar -x -f "$work/tree.tar" -C "$work/tree" &&
    write_manifest "$work/tree" "$(git -C "$repo" rev-parse HEAD)" \
      "$(git -C "$repo" log -1 --format=%ct)" &&
    tar -r -f "$work/tree.tar" -C "$work/tree" "$manifest" &&
    rm -rf "$work/tree" || exit 1
  if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "test-fresh: checks the last commit; uncommitted changes are left out"
  fi
else
  listed "$repo" >"$work/files" &&
    tar -c -f "$work/tree.tar" -C "$repo" --no-recursion --verbatim-files-from \
      -T "$work/files" &&
    sed -n 's/^commit: \(.\{7\}\).*/\1/p' "$repo/$manifest" >"$work/commit" || exit 1
fi

# Should this shell die, unshare is killed, and with it the namespace.
setpriv --pdeathsig KILL -- unshare --mount --pid --fork --kill-child \
  sh "$0" --inside "$release" "$mirror" "$work" "${2:-10}" "${FRESH:-}" &
shell=$!
# unshare ignores INT and TERM while it waits, so an interrupted check kills
# the namespace's first process, which ends every other one; unshare then
# returns once the namespace has ended.
trap 'kill -KILL $(cat /proc/$shell/task/$shell/children); interrupted=1' \
  INT TERM HUP
interrupted=0
status=0
wait $shell || status=$?
while kill -0 $shell 2>/dev/null; do
  wait $shell || status=$?
done
# Whatever roots are left; the namespace, and every mount in it, is gone.
rm -rf --one-file-system "$work/pristine" "$work"/*-first "$work/root"
[ $interrupted = 0 ] || fail "interrupted"
exit $status
