#!/bin/sh
# SPDX-License-Identifier: MIT
#
# confined.sh TEST...: runs GoogleTest programs where /tmp cannot be
# written and no pseudo-terminal can be opened, with TMPDIR naming a folder
# of their own. Every test must pass but those that need a terminal, which
# must be reported skipped, with the reason.
#
# It needs a private mount namespace: as root, or else in a user namespace
# of its own; where neither can be had, it says so and exits 77, skipped.
# Its mounts die with it, and its folder is deleted once they have.
set -u
if [ "${1:-}" = --inside ]; then
  work=$2
  shift 2
  # /tmp read-only, the folder for temporary files writable within it or
  # wherever it is, and an empty /dev/pts.
  mount --make-rprivate / &&
    mount --rbind /tmp /tmp && mount -o remount,bind,ro /tmp &&
    mount --bind "$work" "$work" && mount -o remount,bind,rw "$work" &&
    mount -t tmpfs tmpfs /dev/pts || exit 1
  if touch /tmp/written 2>/dev/null; then
    echo "/tmp can still be written"
    exit 1
  fi
  export TMPDIR="$work"
  failed=0
  for program; do
    if ! "$program" >"$work/log" 2>&1; then
      echo "$program failed, with /tmp read-only and TMPDIR=$TMPDIR:"
      grep -E '^\[  FAILED|Failure|rror' "$work/log" | head -n 20
      failed=1
    fi
    skipped=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "$work/log")
    terminal=$(grep -c '^\[  SKIPPED \] .*Terminal.* ([0-9]* ms)$' "$work/log")
    reasons=$(grep -c '^no pseudo-terminal to be had: ' "$work/log")
    if [ "$skipped" != "$terminal" ] || [ "$terminal" != "$reasons" ]; then
      echo "$program: $skipped skipped, $terminal of them needing a" \
        "terminal, $reasons reasons given"
      failed=1
    fi
    grep '^no pseudo-terminal to be had: ' "$work/log" | sort | uniq -c
  done
  exit $failed
fi

# A mount namespace of its own as root; as anyone else, within a user
# namespace of its own, where that user is root.
for unshare in "unshare --mount" "unshare --user --map-root-user --mount" ""; do
  [ -n "$unshare" ] && $unshare true 2>/dev/null && break
done
if [ -z "$unshare" ]; then
  echo "skipped: no private mount namespace to be had here, as root or in a user namespace"
  exit 77
fi
work=$(mktemp -d) || exit 1
$unshare sh "$0" --inside "$work" "$@"
status=$?
rm -rf --one-file-system "$work"
exit $status
