# SPDX-License-Identifier: MIT
#
# Sourced by the tools. checkout FOLDER: whether FOLDER is a git checkout
# of its own, whose committed files git alone can tell (an unpacked
# tarball, even one inside a checkout, is not). A checkout with no git to
# read it is refused, saying so: its other files would be taken for the
# committed ones.
checkout() {
  if [ -e "$1/.git" ] && ! command -v git >/dev/null 2>&1; then
    echo "$1 is a git checkout, but there is no git to tell its committed" \
      "files: install git (Debian's git)" >&2
    exit 1
  fi
  top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) && [ "$top" -ef "$1" ]
}
