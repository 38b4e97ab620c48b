#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, and checks what lands there: the program, which answers as the
# program built does, and its manual page. The build is left as it was found, whatever the
# environment: DESTDIR is not inherited, and the install manifest that
# cmake --install writes into the build is put back.
#
#   install.sh CMAKE BUILD
set -eu
cmake=$1
build=$2
unset DESTDIR
tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
restore() {
  rm -f "$manifest"
  if [ -e "$tmp/manifest" ]; then
    cp -p "$tmp/manifest" "$manifest"
  fi
  rm -rf "$tmp"
}
trap restore EXIT
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$tmp/manifest"
fi

"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
printf '(a]\n' | "$build/bracket-check" >"$tmp/built"
printf '(a]\n' | "$tmp/prefix/bin/bracket-check" >"$tmp/installed"
[ -s "$tmp/built" ] && cmp "$tmp/built" "$tmp/installed"
cmp "$build/bracket-check.1" "$tmp/prefix/share/man/man1/bracket-check.1"
echo "installed: bin/bracket-check, which answers as the build does, and share/man/man1/bracket-check.1"
