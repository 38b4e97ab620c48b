#!/bin/sh
# SPDX-License-Identifier: MIT
#
# install.sh install|uninstall (make install, make uninstall), with the
# folders in the environment, as the Makefile hands them on:
# BRACKET_CHECK_BUILD, the build folder; BRACKET_CHECK_BINDIR and
# BRACKET_CHECK_MAN1DIR, where the program and its manual page go, DESTDIR
# already before them; INSTALL, the install program.
#
# install puts the program and its manual page there, as built, and adds
# their paths to the build folder's install_manifest.txt (CMake's name
# for it, one absolute path a line, which cmake --install writes too).
# uninstall removes, saying so, each file that manifest lists and the two
# where the folders given now say: what make install put, wherever that
# was. Only files of those two names are ever removed.
set -u
build=$BRACKET_CHECK_BUILD
bindir=$BRACKET_CHECK_BINDIR
man1dir=$BRACKET_CHECK_MAN1DIR
manifest=$build/install_manifest.txt
newline='
'
# absolute FOLDER: FOLDER as an absolute path, where it is there.
absolute() {
  (cd -- "$1" 2>/dev/null && pwd)
}

install_files() {
  case $bindir$man1dir in
  *"$newline"*)
    echo "make install: a folder whose name holds a line end cannot be recorded for make uninstall" >&2
    exit 1
    ;;
  esac
  mkdir -p -- "$bindir" "$man1dir" || exit 1
  ${INSTALL:-install} -m 755 "$build/bracket-check" "$bindir/bracket-check" || exit 1
  ${INSTALL:-install} -m 644 "$build/bracket-check.1" "$man1dir/bracket-check.1" || exit 1
  program=$(absolute "$bindir")/bracket-check
  page=$(absolute "$man1dir")/bracket-check.1
  echo "installed $program"
  echo "installed $page"
  # The manifest, made anew beside the old (which may be root's, from sudo
  # make install), then put in its place.
  { [ ! -f "$manifest" ] || grep -v -x -F -e "$program" -e "$page" "$manifest"
    printf '%s\n%s\n' "$program" "$page"; } >"$manifest.new" &&
    mv -f -- "$manifest.new" "$manifest" ||
    echo "make install: could not record what was installed in $manifest; make uninstall then removes it from $bindir alone" >&2
  # Where the program is found, if not yet.
  [ -z "${DESTDIR:-}" ] || return 0
  case :$PATH: in
  *:"$(absolute "$bindir")":* | *:"$bindir":*) ;;
  *)
    echo "$bindir is not on your PATH, so \`bracket-check\` alone is not found there yet:" \
      "see README.md, Install"
    ;;
  esac
}

uninstall_files() {
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp"' EXIT
  {
    [ ! -f "$manifest" ] || cat "$manifest"
    echo "$bindir/bracket-check"
    echo "$man1dir/bracket-check.1"
  } | awk '!seen[$0]++' >"$tmp/all" || exit 1
  status=0
  removed=0
  : >"$tmp/kept"
  while IFS= read -r file; do
    case ${file##*/} in
    bracket-check | bracket-check.1) ;;
    *)
      echo "make uninstall: $file, in $manifest, is not a file of bracket-check's: kept" >&2
      continue
      ;;
    esac
    [ -e "$file" ] || [ -L "$file" ] || continue
    if rm -f -- "$file"; then
      echo "removed $file"
      removed=$((removed + 1))
    else
      echo "$file" >>"$tmp/kept"
      status=1
    fi
  done <"$tmp/all"
  # What could not be removed stays listed, for another try.
  if [ -s "$tmp/kept" ]; then
    cp -- "$tmp/kept" "$manifest.new" 2>/dev/null && mv -f -- "$manifest.new" "$manifest"
  else
    rm -f -- "$manifest" 2>/dev/null
  fi
  [ $removed != 0 ] || [ $status != 0 ] ||
    echo "bracket-check is not installed in $bindir, nor anywhere this build installed it: nothing to remove"
  return $status
}

case ${1:-} in
install) install_files ;;
uninstall) uninstall_files ;;
*)
  echo "usage: install.sh install|uninstall" >&2
  exit 2
  ;;
esac
