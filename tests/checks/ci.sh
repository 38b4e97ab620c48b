#!/bin/sh
# SPDX-License-Identifier: MIT
#
# ci.sh SOURCE: .ci/run, on stand-ins for make and cmake, decides by every
# status it is given. It passes only when every step and every background
# check passes; it fails when a step fails, when a background check
# fails, and when cmake cannot list the workflow presets or lists none.
# Whatever ends it, each background check's output is shown, and one
# still running is ended. The stand-ins are written where TMPDIR says,
# which must let them run (ctest gives it a folder of the build's own).
set -u
source=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/.ci" "$tmp/tree/tools" "$tmp/bin" "$tmp/pids" && cp "$source/.ci/run" "$tmp/tree/.ci/" &&
  echo 'exit 0' >"$tmp/tree/tools/needs.sh" || exit 1
# The background checks that .ci/run starts, by the names of their logs.
checks="trixie trixie-deb bookworm"
# make: a background check writes its name and, as FRESH_FAILS says, fails
# or stays until it is ended (its process id noted in PIDS); a step fails
# where FAILS names it. cmake: lists the workflow presets, or none, or
# fails to, as LIST says. A failing step or listing first waits until
# every background check has written its line, so that there is output of
# each to show: .ci/run ends at once after a failure.
cat >"$tmp/bin/make" <<'EOF'
#!/bin/sh
if [ "$1" = test-fresh ]; then
  echo "the output of the check $*"
  [ "${FRESH_FAILS:-}" != fail ] || exit 1
  [ "${FRESH_FAILS:-}" != stay ] || { echo $$ >"$PIDS/$$" && exec sleep 6061; }
  exit 0
fi
[ "${FAILS:-}" = "$1" ] || exit 0
exec sh "$SETTLED"
EOF
cat >"$tmp/bin/cmake" <<'EOF'
#!/bin/sh
[ "$2" != --list-presets ] && exit 0
case ${LIST:-} in
fails) exec sh "$SETTLED" ;;
none) sh "$SETTLED"; echo 'Available workflow presets:' ;;
*) printf 'Available workflow presets:\n\n  "default"\n  "other"\n' ;;
esac
EOF
# settled: waits until each background check has written its line, then
# fails.
{
  echo "for check in $checks; do"
  echo '  until grep -q "^the output of the check" "build-ci/$check.log" 2>/dev/null; do sleep 0.1; done'
  echo 'done'
  echo 'exit 1'
} >"$tmp/settled"
chmod +x "$tmp/bin/make" "$tmp/bin/cmake"
[ -x "$tmp/bin/make" ] && "$tmp/bin/cmake" --workflow --version || {
  echo "the stand-ins in $tmp cannot run (TMPDIR mounted noexec?)"
  exit 1
}
failed=0
# left: whether a check that stayed is still running, 10 seconds after
# .ci/run has ended (it was sent SIGTERM, which takes a moment); only this
# check's own stand-ins are looked at, by the process ids they noted.
left() {
  found=1
  for file in "$tmp/pids"/*; do
    [ -e "$file" ] || continue
    pid=$(cat "$file")
    rm -f "$file"
    tries=0
    while tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q '^sleep 6061 '; do
      tries=$((tries + 1))
      if [ $tries = 100 ]; then
        kill "$pid"
        found=0
        break
      fi
      sleep 0.1
    done
  done
  return $found
}
# case STATUS NAME=VALUE...: .ci/run, given those, ends with STATUS, shows
# the output of every check and leaves none running.
case_() {
  want=$1
  shift
  env "$@" PATH="$tmp/bin:$PATH" PIDS="$tmp/pids" SETTLED="$tmp/settled" \
    timeout 120 sh "$tmp/tree/.ci/run" >"$tmp/out" 2>&1
  got=$?
  shown=yes
  for check in $checks; do
    grep -q "^== .* $check\$" "$tmp/out" || shown="no, not $check"
  done
  [ "$(grep -c '^the output of the check test-fresh' "$tmp/out")" = 3 ] || shown=no
  running=no
  left && running=yes
  if [ "$got" != "$want" ] || [ "$shown" != yes ] || [ $running = yes ]; then
    echo "FAILED: .ci/run with $* ended with status $got (not $want), showed every check's output: $shown, left one running: $running:"
    cat "$tmp/out"
    failed=1
  fi
}
case_ 0 LIST=
case_ 1 FAILS=lint FRESH_FAILS=stay
case_ 1 FAILS=distcheck
case_ 1 FRESH_FAILS=fail
case_ 1 LIST=fails
case_ 1 LIST=none
case_ 1 LIST=fails FRESH_FAILS=stay
[ $failed = 0 ] && echo ".ci/run: passes only where all passes, and shows every check"
exit $failed
