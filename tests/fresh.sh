#!/bin/sh
# The project on a fresh machine: builds a minimal Debian root of the named
# release (trixie by default) with debootstrap, adds only make, copies the
# committed tree into it, and there runs what a newcomer runs, then what a
# contributor runs. Every make target must install what it needs itself,
# and builds with warnings as errors, as in CI.
#
#   sh tests/fresh.sh [RELEASE [FUZZ_SECONDS]]   (or: make test-fresh RELEASE=...)
#
# Needs root. Debian's packages come from the Debian archive that this
# machine's apt is set up to use (MIRROR=URL overrides it). Everything,
# debootstrap included, runs in a mount and PID namespace of its own, so no
# mount outlives the check or is seen outside it; the root is deleted only
# once that namespace has ended. Each step's full output is kept in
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

# Runs a command line in the project folder of the root, with a clean
# environment, and ends it if it takes over half an hour.
in_root() {
  timeout -k 10 1800 chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "cd /root/bracket-check && $1"
}

# The README's dialogue, exactly, with nothing on standard error.
run_answers() {
  printf '(a+b)*[c-d]\n' | in_root 'make run' >"$logs/run.out" 2>"$logs/run.err"
  status=$?
  printf 'Enter an algebraic expression : Balanced Parentheses\nValid expression\n' |
    cmp -s - "$logs/run.out" && [ ! -s "$logs/run.err" ] && [ $status = 0 ] && return
  echo "make run: status $status; standard output, then standard error:"
  od -c "$logs/run.out"
  od -c "$logs/run.err"
  return 1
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
  line=$(printf '  %-6s  %-24s %5d s' "$result" "$name" $(($(date +%s) - step_start)))
  echo "$line"
  summary="$summary$line
"
}

# The check itself, as PID 1 of a new PID namespace in a new mount namespace.
inside() {
  release=$1 mirror=$2 work=$3 fuzz_seconds=$4
  root=$work/root
  logs=$work/logs
  mount --make-rprivate / || exit 1

  start=$(date +%s)
  debootstrap --variant=minbase --include=make "$release" "$root" "$mirror" \
    >"$logs/debootstrap.log" 2>&1 || {
    tail -n 20 "$logs/debootstrap.log"
    fail "debootstrap of $release failed"
  }
  boot=$(($(date +%s) - start))
  mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
    mkdir "$root/root/bracket-check" &&
    tar -x -f "$work/tree.tar" -C "$root/root/bracket-check" || exit 1
  echo "root of Debian $(cat "$root/etc/debian_version") ($release) built in $boot s"

  steps=0
  failures=0
  summary=
  werror=CMAKE_FLAGS=-DBRACKET_CHECK_WERROR=ON
  step "make test" in_root "make test $werror"
  step "make run" run_answers
  step "make test-sanitize" in_root "make test-sanitize $werror"
  step "make lint" in_root "make lint"
  step "make fuzz (${fuzz_seconds} s)" \
    in_root "make fuzz FUZZ_SECONDS=$fuzz_seconds $werror"
  step "make install" in_root 'make install PREFIX=/tmp/prefix &&
    test -f /tmp/prefix/share/man/man1/bracket-check.1 &&
    printf "()\n" | /tmp/prefix/bin/bracket-check'
  step "make bench" in_root "make bench BENCH_RUNS=20 $werror"

  echo
  echo "Fresh machine: Debian $(cat "$root/etc/debian_version") ($release)," \
    "minbase and make; commit $(cat "$work/commit")"
  in_root 'for tool in g++ clang++ cmake clang-tidy cppcheck valgrind; do
      command -v $tool >/dev/null &&
        $tool --version | sed -n "/[0-9]\./{s/^/  $tool: /;p;q;}"
    done
    dpkg-query -W -f "  GoogleTest: \${Version}\n" libgtest-dev'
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
[ "$(id -u)" = 0 ] ||
  fail "needs root, to build a Debian root with debootstrap and mount in it"
for tool in debootstrap unshare setpriv chroot flock git timeout; do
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
work=$repo/build-fresh/$release
mkdir -p "$repo/build-fresh" || exit 1
# The lock passes to the namespace's every process: while it is held, a
# check of this release, or the end of a killed one, is still running.
exec 9>"$repo/build-fresh/$release.lock"
flock -n 9 || fail "a check of $release is still running"
rm -rf --one-file-system "$work"
mkdir -p "$work/logs" &&
  git -C "$repo" archive -o "$work/tree.tar" HEAD &&
  git -C "$repo" rev-parse --short HEAD >"$work/commit" || exit 1
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "test-fresh: checks the last commit; uncommitted changes are left out"
fi

# Should this shell die, unshare is killed, and with it the namespace.
setpriv --pdeathsig KILL -- unshare --mount --pid --fork --kill-child \
  sh "$0" --inside "$release" "$mirror" "$work" "${2:-10}" &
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
rm -rf --one-file-system "$work/root"
[ $interrupted = 0 ] || fail "interrupted"
exit $status
