#!/bin/sh
# SPDX-License-Identifier: MIT
#
# uninstall.sh (make uninstall): each file that the last cmake --install of
# the build folder put, as its install_manifest.txt lists them (under
# DESTDIR, where given), is removed where it still holds, byte for byte,
# what this build installs; anything else it names (another install's, a
# path added by hand) is kept, saying so.
set -u
build=$BRACKET_CHECK_BUILD
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || {
  echo "make uninstall: nothing to remove: $manifest lists no install of this build"
  exit 0
}
status=0
# (CMake ends its list's last line without a line end.)
while IFS= read -r file || [ -n "$file" ]; do
  case ${DESTDIR:+x}$file in
  x"$DESTDIR"/*) ;;
  x*) file=$DESTDIR$file ;;
  esac
  case $file in
  */bracket-check) built=$build/bracket-check ;;
  */man1/bracket-check.1) built=$build/bracket-check.1 ;;
  *) built= ;;
  esac
  if [ ! -e "$file" ] && [ ! -L "$file" ]; then
    echo "make uninstall: $file is not there"
  elif [ -z "$built" ] || [ -L "$file" ] || ! cmp -s -- "$file" "$built"; then
    echo "make uninstall: kept $file: it is not what this build installs"
  elif rm -f -- "$file"; then
    echo "removed $file"
  else
    status=1
  fi
done <"$manifest"
if [ $status = 0 ]; then
  rm -f -- "$manifest"
else
  echo "make uninstall: run it as the owner of what it could not remove (sudo make uninstall)" >&2
fi
exit $status
