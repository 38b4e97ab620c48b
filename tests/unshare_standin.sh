#!/bin/sh
# SPDX-License-Identifier: MIT
#
# A stand-in for unshare, as anyone but root meets it: a mount namespace is
# refused, but given in a user namespace of its own. It says which it gave,
# then runs the real unshare, as root without the user namespace.
set -u
case " $* " in
*" --user "*)
  echo "unshare_standin: a mount namespace within a user namespace" >&2
  if [ "$(id -u)" = 0 ]; then
    shift 2 # --user --map-root-user
  fi
  exec "$REAL_UNSHARE" "$@"
  ;;
esac
echo "unshare: unshare failed: Operation not permitted" >&2
exit 1
