#!/bin/sh
# SPDX-License-Identifier: MIT
#
# ci.sh SOURCE: .ci/run, on stand-ins for make and cmake, decides by every
# status it is given. It passes only when every step and every background
# check passes; it fails when a step fails, when a background check
# fails, and when cmake cannot list the workflow presets or lists none.
# Whatever ends it, each background check's output is shown, and one
# still running is ended.
set -u
source=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/.ci" "$tmp/bin" && cp "$source/.ci/run" "$tmp/tree/.ci/" || exit 1
# make: a background check writes its name and, as FRESH_FAILS says, fails
# or stays until it is ended; a step fails where FAILS names it, once the
# last check has begun (so that there is some output of its to show).
cat >"$tmp/bin/make" <<'EOF'
#!/bin/sh
if [ "$1" = test-fresh ]; then
  echo "the output of the check $*"
  [ "${FRESH_FAILS:-}" != fail ] || exit 1
  [ "${FRESH_FAILS:-}" != stay ] || exec sleep 6061
  exit 0
fi
[ "${FAILS:-}" = "$1" ] || exit 0
until grep -q RELEASE=bookworm build-ci/bookworm-pristine.log 2>/dev/null; do
  sleep 0.1
done
exit 1
EOF
# cmake: lists the workflow presets, or none, or fails to, as LIST says.
cat >"$tmp/bin/cmake" <<'EOF'
#!/bin/sh
[ "$2" != --list-presets ] && exit 0
case ${LIST:-} in
fails) exit 1 ;;
none) echo 'Available workflow presets:' ;;
*) printf 'Available workflow presets:\n\n  "default"\n  "other"\n' ;;
esac
EOF
chmod +x "$tmp/bin/make" "$tmp/bin/cmake"
failed=0
# running: whether a check that stays is still running, which is then
# ended (procps may not be there to ask).
running() {
  found=1
  for process in /proc/[0-9]*; do
    if tr '\0' ' ' <"$process/cmdline" 2>/dev/null | grep -q '^sleep 6061 '; then
      kill "${process#/proc/}" 2>/dev/null
      found=0
    fi
  done
  return $found
}
# case STATUS NAME=VALUE...: .ci/run, given those, ends with STATUS, shows
# the checks' output and leaves none running.
case_() {
  want=$1
  shift
  env "$@" PATH="$tmp/bin:$PATH" timeout 120 sh "$tmp/tree/.ci/run" >"$tmp/out" 2>&1
  got=$?
  if [ "$got" != "$want" ] || ! grep -q '^the output of the check test-fresh RELEASE=bookworm' "$tmp/out" ||
    running; then
    echo "FAILED: .ci/run with $* ended with status $got (not $want), hid a check's output or left one running:"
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
[ $failed = 0 ] && echo ".ci/run: passes only where all passes, and shows every check"
exit $failed
