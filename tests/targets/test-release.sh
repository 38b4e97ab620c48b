#!/bin/sh
# SPDX-License-Identifier: MIT
#
# test-release.sh (make test-release): the files of build-release/ as a
# user gets them. The tarball is git archive of a commit of this
# repository, byte for byte; the sums hold, and their signature with the
# commit's KEYS, as users take it (none where KEYS holds no key). The static
# programs are static-pies with RELRO and immediate binding, each .debug
# its program's, showing the stack protector and fortified calls; the .exe
# needs no DLL but Windows' own and carries its version and the stack
# protector; its manual is plain text; each archive holds its program and
# exactly the documents that the release's source makes. Then the programs
# run on README's examples and checkall.sh: this machine's static program
# in an empty root, its archive's checkall.sh beside it with nothing on
# PATH, each .deb's program (another architecture's under qemu-user); and
# the suite's portable cases on the other architectures' static programs
# under qemu-user, and on the .exe under wine.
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
# The tarball is its commit's, as git archive packs it.
[ -e "$repo/.git" ] || fail "$repo is no git checkout, to hold $name.tar.gz to its commit"
commit=$(gzip -d -c "$name.tar.gz" | git get-tar-commit-id) || fail "$name.tar.gz names no commit"
git -C "$repo" -c safe.directory="$repo" archive --format=tar --prefix="$name/" "$commit" >"$check/commit.tar" ||
  fail "$name.tar.gz names the commit $commit, which is not in $repo"
gzip -d -c "$name.tar.gz" | cmp -s - "$check/commit.tar" ||
  fail "$name.tar.gz is not the commit $commit that it names, as git archive packs it"
gzip -9n -c "$check/commit.tar" | cmp -s - "$name.tar.gz" ||
  fail "$name.tar.gz holds the commit $commit, but is not compressed as gzip -9n compresses it"
echo "$name.tar.gz is the commit $commit"
# The keys are those users are told to take: the repository's, at the
# release's commit, which its tarball holds.
git -C "$repo" -c safe.directory="$repo" show "$commit:KEYS" >"$check/KEYS" ||
  fail "git cannot show the KEYS of $commit"
verify "$out" "$check/KEYS" || fail "SHA256SUMS and its signature do not hold with the repository's KEYS"

# The documents as the release's own source makes them: its manual page
# configured by CMake, then each archive's by its tools/release.sh.
mkdir "$check/source" && tar -x -z -f "$name.tar.gz" -C "$check/source" || fail "$name.tar.gz cannot be unpacked"
source=$check/source/$name
cmake -S "$source" -B "$check/configured" -DBUILD_TESTING=OFF >"$check/configured.log" 2>&1 || {
  tail -n 20 "$check/configured.log"
  fail "the release's source cannot be configured"
}
page=$check/configured/bracket-check.1
for kind in linux windows; do
  mkdir "$check/$kind-documents" &&
    sh "$source/tools/release.sh" --documents "$kind" "$source" "$page" "$check/$kind-documents" ||
    fail "the release's source cannot make the documents of the $kind archive"
done
# holds FOLDER WHAT PROGRAM DOCUMENTS: FOLDER, the unpacked WHAT, holds
# PROGRAM and exactly the files of the folder DOCUMENTS, byte for byte.
holds() {
  (cd "$1" && find . ! -type d ! -path "./$3" | sort) >"$check/held"
  (cd "$4" && find . ! -type d | sort) >"$check/wanted"
  [ -f "$1/$3" ] && cmp -s "$check/held" "$check/wanted" ||
    fail "$2 holds $(tr '\n' ' ' <"$check/held")beside $3, where the source makes $(tr '\n' ' ' <"$check/wanted")"
  while read -r file; do
    cmp -s "$1/$file" "$4/$file" || fail "$2: ${file#./} is not what the release's source makes of it"
  done <"$check/wanted"
}
# deb_holds FOLDER DEB: the unpacked DEB holds its program and the
# documents that the source makes, compressed where Debian compresses
# them, and nothing else.
deb_holds() {
  doc=usr/share/doc/bracket-check
  mkdir -p "$check/deb-documents/$doc/examples" "$check/deb-documents/usr/share/man/man1" &&
    cp "$source/debian/changelog" "$check/deb-documents/$doc/changelog" &&
    cp "$source/debian/copyright" "$check/deb-documents/$doc/" &&
    cp "$source/docs/examples/checkall.sh" "$check/deb-documents/$doc/examples/" &&
    cp "$page" "$check/deb-documents/usr/share/man/man1/" || fail "the documents of $2 cannot be made"
  for packed in "$1/$doc/changelog.gz" "$1/usr/share/man/man1/bracket-check.1.gz"; do
    gzip -d "$packed" || fail "$2: ${packed#"$1"/} cannot be unpacked"
  done
  holds "$1" "$2" usr/bin/bracket-check "$check/deb-documents"
  rm -rf "$check/deb-documents"
}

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
# examples SCRIPT PROGRAM...: README's examples and SCRIPT (or uses:SCRIPT),
# the command line standing in for bracket-check, with this PATH.
examples() {
  script=$1
  shift
  {
    printf "#!/bin/sh\nPATH='%s' exec" "$PATH"
    printf " '%s'" "$@"
    printf ' "$@"\n'
  } >"$check/program"
  chmod +x "$check/program"
  sh "$repo/tests/checks/examples.sh" "$check/program" "$repo/README.md" "$script"
}
printf '%s\n' "$architectures" | while read -r arch debarch triplet; do
  tar -x -z -f "$name-linux-$arch.tar.gz" -C "$check"
  program=$check/$name-linux-$arch/bracket-check
  recipe=$check/$name-linux-$arch/checkall.sh
  holds "$check/$name-linux-$arch" "$name-linux-$arch.tar.gz" bracket-check "$check/linux-documents"
  deb=bracket-check_${version}_$debarch.deb
  dpkg-deb -x "$deb" "$check/$deb" || fail "$deb cannot be unpacked"
  deb_holds "$check/$deb" "$deb"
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
    examples "$recipe" unshare --user --map-root-user chroot "$check/empty" /bracket-check ||
      fail "the static $arch program does not run its examples in an empty root"
    examples "uses:$recipe" "$check/$deb/usr/bin/bracket-check" || fail "the program of $deb does not run its examples"
    # The archive's checkall.sh runs the program beside it, nothing on PATH.
    printf '(a)\n[b)\n' >"$check/lines.txt"
    verdict=$(printf '[b)\n' | "$program" | tail -n 1)
    ran=0
    (cd "$check" && PATH=/nonexistent /bin/sh "$recipe" lines.txt >beside.out 2>&1) || ran=$?
    [ $ran = 1 ] && grep -q -x -F "lines.txt:2: $verdict" "$check/beside.out" ||
      fail "the archive's checkall.sh does not run the program beside it: $(cat "$check/beside.out")"
    continue
  fi
  examples "uses:$recipe" "qemu-$arch" "$check/$deb/usr/bin/bracket-check" ||
    fail "the program of $deb does not run its examples under qemu-$arch"
  (cd "$repo" && cmake --preset emulated-tests --fresh -DBRACKET_CHECK_TESTED_PROGRAM="$program" \
    -DBRACKET_CHECK_LAUNCHER="qemu-$arch" >/dev/null &&
    cmake --build --preset emulated-tests && ctest --preset emulated-tests) ||
    fail "the suite's portable cases failed on the $arch program"
done

unzip -q "$name-windows-x86_64.zip" -d "$check"
windows=$check/$name-windows-x86_64
exe=$windows/bracket-check.exe
holds "$windows" "$name-windows-x86_64.zip" bracket-check.exe "$check/windows-documents"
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
# The text manual: ASCII alone, with CR LF line ends (the docs test holds
# its words whole, unhyphenated).
manual=$windows/bracket-check.txt
! grep -q "$(printf '[^ -~\r]')" "$manual" || fail "bracket-check.txt holds more than printable ASCII"
[ "$(grep -c "$(printf '\r')\$" "$manual")" = "$(wc -l <"$manual")" ] ||
  fail "bracket-check.txt has lines that do not end in CR LF"
echo "bracket-check.txt is plain ASCII with CR LF line ends"
echo "each archive holds its program and the documents that the release's source makes, and nothing else"

cd "$repo"
cmake --preset windows-tests --fresh -DBRACKET_CHECK_WINDOWS_PROGRAM="$exe" >/dev/null
cmake --build --preset windows-tests
ctest --preset windows-tests
