#!/bin/sh
# confined.sh TEST...: runs GoogleTest programs where /tmp cannot be
# written and no pseudo-terminal can be opened, with TMPDIR naming a folder
# of their own. Every test must pass but those that need a terminal, which
# must be reported skipped, with the reason.
#
# It needs a private mount namespace (root, or user namespaces); where none
# can be had, it says so and exits 77, skipped. Its mounts die with it.
set -u
if [ "${1:-}" != --inside ]; then
  if ! unshare --mount true 2>/dev/null; then
    echo "skipped: no private mount namespace to be had here"
    exit 77
  fi
  exec unshare --mount sh "$0" --inside "$@"
fi
shift
mount --make-rprivate / &&
  mount -t tmpfs -o ro tmpfs /tmp &&
  mount -t tmpfs tmpfs /dev/pts || exit 1
if touch /tmp/written 2>/dev/null; then
  echo "/tmp can still be written"
  exit 1
fi
TMPDIR=$(mktemp -d "${TMPDIR:-$PWD}/confined.XXXXXX" 2>/dev/null || mktemp -d "$PWD/confined.XXXXXX") || exit 1
export TMPDIR
failed=0
for program; do
  if ! "$program" >"$TMPDIR/log" 2>&1; then
    echo "$program failed, with /tmp read-only and TMPDIR=$TMPDIR:"
    grep -E '^\[  FAILED|Failure|rror' "$TMPDIR/log" | head -n 20
    failed=1
  fi
  grep -E -A 1 'Skipped$' "$TMPDIR/log" | grep -v -E -e '^--$' -e 'Skipped$' |
    sort | uniq -c
  skipped=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "$TMPDIR/log")
  terminal=$(grep -c '^\[  SKIPPED \] .*Terminal.* ([0-9]* ms)$' "$TMPDIR/log")
  reasons=$(grep -c '^no pseudo-terminal to be had: ' "$TMPDIR/log")
  if [ "$skipped" != "$terminal" ] || [ "$terminal" != "$reasons" ]; then
    echo "$program: $skipped skipped, $terminal of them needing a terminal," \
      "$reasons reasons given"
    failed=1
  fi
done
rm -rf --one-file-system "$TMPDIR"
exit $failed
