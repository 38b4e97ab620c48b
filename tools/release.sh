#!/bin/sh
# SPDX-License-Identifier: MIT
#
# A release's files, in build-release/:
#
#   sh tools/release.sh dist          the source tarball
#   sh tools/release.sh distcheck     that tarball builds, tests, installs
#                                     and uninstalls from itself
#   sh tools/release.sh release       the tarball, the static Linux programs,
#                                     the .deb, the Windows .zip, SHA256SUMS
#   sh tools/release.sh test-release  those files, checked and run
#
# (or: make dist, and so on). Every file is built from the source tarball,
# and carries SOURCE_DATE_EPOCH: the last commit's time in a checkout, or
# the newest file's in an unpacked tarball (whose files all have it), unless
# it is set. Build paths are mapped away, so two checkouts of one commit
# give the same bytes.
set -eu
# What is packed does not depend on who packs it: not on the locale, nor on
# the modes that a umask would give the files made here.
export LC_ALL=C
umask 022
fail() {
  echo "release: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/build-release
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' \
  "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=bracket-check-$version
tarball=$out/$name.tar.gz
deb=bracket-check_${version}_amd64.deb
files="$name.tar.gz $name-linux-x86_64.tar.gz $name-linux-aarch64.tar.gz
  $deb $name-windows-x86_64.zip"

# Whether the project folder is a git checkout of its own (an unpacked
# tarball inside a checkout is not).
checkout() {
  top=$(git -C "$repo" rev-parse --show-toplevel 2>/dev/null) &&
    [ "$top" -ef "$repo" ]
}

# pack FOLDER ARCHIVE: FOLDER, which is in the current folder, as a tar.gz
# whose every entry is the same whoever packs it, wherever.
pack() {
  tar -c -f "$2" -I 'gzip -9n' --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" "$1"
}

# unpack ARCHIVE FOLDER: FOLDER afresh, holding what ARCHIVE holds.
unpack() {
  rm -rf "$2" && mkdir -p "$2"
  case $1 in
  *.zip) unzip -q "$1" -d "$2" ;;
  *) tar -x -z -f "$1" -C "$2" ;;
  esac
}

# The committed files, or the tree less its build folders, under $name/.
dist() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if checkout; then
      SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct)
    else
      SOURCE_DATE_EPOCH=$(cd "$repo" && find . -path './build*' -prune -o \
        -type f -printf '%T@\n' | sort -n | tail -n 1 | cut -d. -f1)
    fi
  fi
  export SOURCE_DATE_EPOCH
  staging=$out/staging
  rm -rf "$staging" && mkdir -p "$staging/$name"
  if checkout; then
    git -C "$repo" archive -o "$staging/tree.tar" HEAD
    [ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
      echo "release: the last commit; uncommitted changes are left out" >&2
  else
    tar -c -f "$staging/tree.tar" -C "$repo" --exclude=./build \
      --exclude='./build-*' .
  fi
  tar -x -f "$staging/tree.tar" -C "$staging/$name"
  rm "$staging/tree.tar"
  (cd "$staging" && pack "$name" "$tarball")
  rm -rf "$staging"
  echo "$tarball"
}

# As GNU's distcheck: the tarball, unpacked afresh, tests, installs and
# uninstalls, leaving nothing, and packs itself again to the same bytes.
distcheck() {
  dist
  check=$out/distcheck
  unpack "$tarball" "$check"
  cd "$check/$name"
  make test
  make install DESTDIR="$check/staged"
  test -x "$check/staged/usr/local/bin/bracket-check" &&
    test -f "$check/staged/usr/local/share/man/man1/bracket-check.1" ||
    fail "make install left out the program or its manual page"
  make uninstall DESTDIR="$check/staged"
  left=$(find "$check/staged" ! -type d)
  [ -z "$left" ] || fail "make uninstall left $left"
  env -u SOURCE_DATE_EPOCH make dist
  cmp "build-release/$name.tar.gz" "$tarball" ||
    fail "the unpacked tarball packs itself to other bytes"
  cd "$repo"
  rm -rf "$check"
  echo "distcheck: $name.tar.gz is ready"
}

# build PRESET: the preset's program, built in the unpacked tarball; the
# end of its log is shown if it fails.
build() {
  (cd "$source" && cmake --preset "$1" && cmake --build --preset "$1") \
    >"$work/$1.log" 2>&1 || {
    tail -n 30 "$work/$1.log"
    fail "the $1 build failed"
  }
}

# stage FOLDER FILE MODE...: FOLDER, holding each FILE with its MODE.
stage() {
  folder=$1
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  while [ $# -gt 1 ]; do
    install -m "$2" "$1" "$folder/"
    shift 2
  done
}

# crlf FILE: FILE with CR LF line ends.
crlf() {
  sed 's/$/\r/' "$1" >"$1.crlf" && mv "$1.crlf" "$1"
}

release() {
  rm -f "$out/SHA256SUMS"
  for file in $files; do rm -f "$out/$file"; done
  dist
  work=$out/work
  unpack "$tarball" "$work"
  source=$work/$name
  for preset in release-linux-x86_64 release-linux-aarch64 \
    release-windows-x86_64; do
    build $preset
  done
  page=$source/build-release-linux-x86_64/bracket-check.1

  cd "$work"
  for arch in x86_64 aarch64; do
    stage "$name-linux-$arch" "$source/build-release-linux-$arch/bracket-check" 755 \
      "$page" 644 "$source/LICENSE" 644 "$source/README.md" 644
    pack "$name-linux-$arch" "$out/$name-linux-$arch.tar.gz"
  done

  windows=$name-windows-x86_64
  stage "$windows" "$source/build-release-windows-x86_64/bracket-check.exe" 755 \
    "$source/LICENSE" 644 "$source/README.md" 644
  mv "$windows/LICENSE" "$windows/LICENSE.txt"
  groff -man -Tutf8 -P-cbou "$page" >"$windows/bracket-check.txt"
  chmod 644 "$windows/bracket-check.txt"
  for text in LICENSE.txt README.md bracket-check.txt; do
    crlf "$windows/$text"
  done
  find "$windows" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$windows" | sort | TZ=UTC zip -X -q -@ "$out/$windows.zip"

  sh "$source/tools/debian.sh" --release
  cp "$source/build-debian/$deb" "$out/"
  hints=$(lintian -I --pedantic "$out/$deb" 2>/dev/null) ||
    fail "lintian failed on $deb"
  [ -z "$hints" ] || fail "lintian on $deb: $hints"

  cd "$out"
  sha256sum $files >SHA256SUMS
  rm -rf "$work"
  ls -l $files SHA256SUMS
}

# The files as a user gets them: their checksums hold, the .exe needs no
# library but Windows' own, the static program runs in a root that holds
# nothing else, and the suite's portable cases pass on the aarch64 program
# under qemu-user and on the .exe under wine.
test_release() {
  cd "$out"
  sha256sum -c SHA256SUMS
  check=$out/check
  mkdir -p "$check"
  unpack "$out/$name-windows-x86_64.zip" "$check/windows"
  exe=$check/windows/$name-windows-x86_64/bracket-check.exe
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p')
  for dll in $dlls; do
    case $dll in
    KERNEL32.dll | msvcrt.dll | api-ms-win-*) ;;
    *) fail "bracket-check.exe needs $dll" ;;
    esac
  done
  [ -n "$dlls" ] || fail "no DLL named in bracket-check.exe"

  unpack "$out/$name-linux-x86_64.tar.gz" "$check/x86_64"
  empty=$check/empty
  rm -rf "$empty" && mkdir "$empty"
  cp "$check/x86_64/$name-linux-x86_64/bracket-check" "$empty/"
  said=$(printf '(a+b)*[c-d]\n' | unshare --user --map-root-user \
    chroot "$empty" /bracket-check) || fail "the static program failed in an empty root"
  [ "$said" = "Enter an algebraic expression : Balanced Parentheses
Valid expression" ] || fail "the static program in an empty root said: $said"
  echo "the static x86_64 program runs in an empty root"

  unpack "$out/$name-linux-aarch64.tar.gz" "$check/aarch64"
  cd "$repo"
  cmake --preset aarch64-tests --fresh >/dev/null \
    -DBRACKET_CHECK_EMULATED_PROGRAM="$check/aarch64/$name-linux-aarch64/bracket-check"
  cmake --build build-aarch64-tests
  ctest --preset aarch64-tests

  cmake --preset windows-tests --fresh >/dev/null \
    -DBRACKET_CHECK_WINDOWS_PROGRAM="$exe"
  cmake --build build-windows-tests
  ctest --preset windows-tests
  rm -rf "$check"
}

case ${1:-} in
dist) dist ;;
distcheck) distcheck ;;
release) release ;;
test-release) test_release ;;
*) fail "usage: release.sh dist|distcheck|release|test-release" ;;
esac
