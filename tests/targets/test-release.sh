#!/bin/sh
# SPDX-License-Identifier: MIT
#
# test-release.sh (make test-release): the files of build-release/ as a
# user gets them. Their sums hold; so does their signature, with the keys
# of the repository's committed KEYS, as users are told to take it, which
# the release's source tarball must hold too: a signature must be there
# where KEYS holds a release key, and none where it holds none; which of
# the two it found is said (the signing check of the suite shows what it
# refuses). The static programs are static-pies with
# RELRO and immediate binding, and each .debug is its program's and shows
# the stack protector and fortified calls; the .exe needs no DLL but
# Windows' own, carries its version and has the stack protector's runtime;
# its manual is plain text; the recipes beside the programs are the
# project's. Then the programs run: this machine's static program in an
# empty root, every other architecture's .deb program under qemu-user, each
# on the README's examples and loops and on checkall.sh; the suite's
# portable cases on every other architecture's static program under
# qemu-user, and on the .exe under wine, with the zip's checkall.bat.
set -eu
export LC_ALL=C
fail() {
  echo "test-release: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=$repo/build-release
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=bracket-check-$version
architectures=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/tools/architectures")
native=$(dpkg --print-architecture)
. "$repo/tools/keys.sh"
check=$out/check
trap 'gpg_homes_gone; rm -rf "$check"' EXIT
rm -rf "$check" && mkdir -p "$check"

cd "$out"
sha256sum -c SHA256SUMS
# The keys are those users are told to take: the repository's, as
# committed (in an unpacked tarball, its own); the release's tarball must
# hold the same.
if [ -e "$repo/.git" ]; then
  git -C "$repo" -c safe.directory="$repo" show HEAD:KEYS >"$check/KEYS" || fail "git cannot show the committed KEYS"
else
  cp "$repo/KEYS" "$check/KEYS"
fi
verify "$out" "$check/KEYS" || fail "SHA256SUMS and its signature do not hold with the repository's KEYS"
tar -x -z -f "$name.tar.gz" -O "$name/KEYS" >"$check/KEYS.release"
cmp -s "$check/KEYS" "$check/KEYS.release" ||
  fail "the release's source tarball holds another KEYS than the repository's"

# hardened PROGRAM: a static-pie, with RELRO and immediate binding, which
# needs no library at all.
hardened() {
  readelf -h -W "$1" | grep -q 'Type: *DYN' || fail "$1 is not position-independent"
  segments=$(readelf -l -W "$1")
  case $segments in *INTERP*) fail "$1 is not static: it asks for an interpreter" ;; esac
  case $segments in *GNU_RELRO*) ;; *) fail "$1 has no RELRO segment" ;; esac
  dynamic=$(readelf -d -W "$1")
  case $dynamic in *NEEDED*) fail "$1 needs a library: $dynamic" ;; esac
  case $dynamic in *BIND_NOW* | *'FLAGS_1'*NOW*) ;; *) fail "$1 binds late" ;; esac
}
# examples PROGRAM...: the README's examples and loops, with the command
# line given standing in for bracket-check.
examples() {
  {
    printf '#!/bin/sh\nexec'
    printf " '%s'" "$@"
    printf ' "$@"\n'
  } >"$check/program"
  chmod +x "$check/program"
  sh "$repo/tests/checks/examples.sh" "$check/program" "$repo/README.md" "$recipe"
}
printf '%s\n' "$architectures" | while read -r arch debarch triplet; do
  tar -x -z -f "$name-linux-$arch.tar.gz" -C "$check"
  program=$check/$name-linux-$arch/bracket-check
  recipe=$check/$name-linux-$arch/checkall.sh
  cmp "$recipe" "$repo/docs/examples/checkall.sh" || fail "the $arch archive's checkall.sh is not the project's"
  hardened "$program"
  id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
  [ -n "$id" ] || fail "the $arch program has no build-id"
  [ "$(readelf -n "$name-linux-$arch.debug" | sed -n 's/^ *Build ID: //p')" = "$id" ] ||
    fail "$name-linux-$arch.debug is not the debug information of the $arch program"
  calls=$(readelf -s -W "$name-linux-$arch.debug" | awk '{ print $8 }')
  printf '%s\n' "$calls" | grep -q -x __stack_chk_fail || fail "$name-linux-$arch.debug shows no stack protector"
  printf '%s\n' "$calls" | grep -q -x '__.*_chk' || fail "$name-linux-$arch.debug shows no fortified call"
  echo "the $arch program is a static-pie with RELRO and immediate binding; its .debug, of its build-id, shows the stack protector and fortified calls"
  if [ "$debarch" = "$native" ]; then
    mkdir "$check/empty" && cp "$program" "$check/empty/"
    examples unshare --user --map-root-user chroot "$check/empty" /bracket-check ||
      fail "the static $arch program does not run its examples in an empty root"
    continue
  fi
  deb=bracket-check_${version}_$debarch.deb
  dpkg-deb -x "$deb" "$check/$deb"
  examples "qemu-$arch" "$check/$deb/usr/bin/bracket-check" ||
    fail "the program of $deb does not run its examples under qemu-$arch"
  (cd "$repo" && cmake --preset emulated-tests --fresh -DBRACKET_CHECK_TESTED_PROGRAM="$program" \
    -DBRACKET_CHECK_LAUNCHER="qemu-$arch" >/dev/null &&
    cmake --build --preset emulated-tests && ctest --preset emulated-tests) ||
    fail "the suite's portable cases failed on the $arch program"
done

unzip -q "$name-windows-x86_64.zip" -d "$check"
windows=$check/$name-windows-x86_64
exe=$windows/bracket-check.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p')
[ -n "$dlls" ] || fail "no DLL named in bracket-check.exe"
for dll in $dlls; do
  case $dll in
  # ADVAPI32 gives the stack protector its random guard.
  KERNEL32.dll | msvcrt.dll | ADVAPI32.dll | api-ms-win-*) ;;
  *) fail "bracket-check.exe needs $dll" ;;
  esac
done
# The version resource, whose texts are UTF-16.
for field in FileVersion ProductVersion; do
  strings -e l "$exe" | grep -A 1 -x "$field" | grep -q -x -F "$version" ||
    fail "bracket-check.exe carries no $field $version"
done
x86_64-w64-mingw32-objdump -p "$exe" | grep -q -w CryptGenRandom ||
  fail "bracket-check.exe has no stack protector: its guard's CryptGenRandom is not called"
echo "bracket-check.exe needs only $(echo $dlls), carries version $version and has the stack protector's runtime"
# The text manual: ASCII alone, with CR LF line ends, and no word
# hyphenated: it holds the words that the manual page gives on lines too
# long to break.
manual=$windows/bracket-check.txt
! grep -q "$(printf '[^ -~\r]')" "$manual" || fail "bracket-check.txt holds more than printable ASCII"
[ "$(grep -c "$(printf '\r')\$" "$manual")" = "$(wc -l <"$manual")" ] ||
  fail "bracket-check.txt has lines that do not end in CR LF"
words() { tr -d '\r' | tr -s ' \n' '\n\n' | sed '/^$/d' | sort -u; }
tar -x -z -f "$name-linux-x86_64.tar.gz" -O "$name-linux-x86_64/bracket-check.1" |
  groff -man -Tascii -P-cbou -rHY=0 -rLL=2000n -rwindows=1 | words >"$check/wide"
words <"$manual" | cmp -s "$check/wide" - ||
  fail "bracket-check.txt breaks words that the manual page keeps whole"
echo "bracket-check.txt is plain ASCII with CR LF line ends, no word broken"
cmp "$windows/checkall.bat" "$repo/docs/examples/checkall.bat" || fail "the zip's checkall.bat is not the project's"

cd "$repo"
cmake --preset windows-tests --fresh -DBRACKET_CHECK_WINDOWS_PROGRAM="$exe" >/dev/null
cmake --build --preset windows-tests
ctest --preset windows-tests
