#!/bin/sh
# SPDX-License-Identifier: MIT
#
# A release's files, in build-release/:
#
#   sh tools/release.sh dist          the source tarball
#   sh tools/release.sh distcheck     that tarball builds, tests, installs
#                                     and uninstalls from itself
#   sh tools/release.sh release       the tarball, the static Linux programs,
#                                     the .debs, the Windows .zip, the
#                                     toolchain file and SHA256SUMS, signed
#                                     where SIGNING_KEY names a key
#   sh tools/release.sh test-release  those files, checked and run
#   sh tools/release.sh test-reproducible  the release made again from
#                                     its tarball, elsewhere, by reprotest
#   sh tools/release.sh files         the names of those files, with
#                                     VERSION for the version
#
# (or: make dist, and so on). Every file is built from the source tarball,
# and carries SOURCE_DATE_EPOCH: the last commit's time, unless it is set;
# the tarball's .tarball-source names it and the commit, so that the
# tarball, unpacked anywhere, makes the same release. Build paths are
# mapped away, so two checkouts of one commit give the same bytes with the
# same tools, which the toolchain file names.
set -eu
# What is packed does not depend on who packs it: not on the locale, nor on
# the modes that a umask would give the files made here.
export LC_ALL=C
umask 022
# Nor on what the environment would tell a compiler, a make or dpkg, which
# a .buildinfo records; dates are written in UTC.
unset CC CPP CXX AS LD AR RANLIB CFLAGS CPPFLAGS CXXFLAGS LDFLAGS ASFLAGS \
  ARFLAGS LD_LIBRARY_PATH LANG LANGUAGE LC_CTYPE \
  LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LC_PAPER LC_NAME \
  LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION DEB_BUILD_OPTIONS \
  DEB_BUILD_PROFILES DEB_VENDOR DEB_BUILD_MAINT_OPTIONS
fail() {
  echo "release: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/tools/checkout.sh"
out=$repo/build-release
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' \
  "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "${1:-}" != files ] || version=VERSION
name=bracket-check-$version
tarball=$out/$name.tar.gz
toolchain=$name-toolchain.txt

# The Linux architectures, from tools/architectures: ARCH, the .deb's
# DEBARCH and the TRIPLET, a line each; and this machine's own, whose
# programs run here, where the others run under qemu-user.
architectures=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/tools/architectures")
arches=$(printf '%s\n' "$architectures" | awk '{ print $1 }')
[ -n "$arches" ] || fail "no architecture in tools/architectures"
# The first architecture's build gives the manual page, the same in each.
first=$(set -- $arches && echo "$1")
# debarch ARCH, triplet ARCH: the architecture's other names.
debarch() { printf '%s\n' "$architectures" | awk -v arch="$1" '$1 == arch { print $2 }'; }
triplet() { printf '%s\n' "$architectures" | awk -v arch="$1" '$1 == arch { print $3 }'; }
native=$(dpkg --print-architecture 2>/dev/null || :)
# For each architecture: the static program and its debug information;
# the .deb, its -dbgsym package and the .buildinfo of their build.
files=$name.tar.gz
for arch in $arches; do
  files="$files $name-linux-$arch.tar.gz $name-linux-$arch.debug"
  for file in bracket-check_%s.deb bracket-check-dbgsym_%s.deb bracket-check_%s.buildinfo; do
    files="$files $(printf "$file" "${version}_$(debarch "$arch")")"
  done
done
files="$files $name-windows-x86_64.zip $toolchain"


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

# The committed files under $name/, with .tarball-source, which names the
# commit and SOURCE_DATE_EPOCH and lists every other file with its SHA-256;
# or, in an unpacked tarball, exactly the files that it lists, unchanged,
# so that the tarball packs itself again to the same bytes.
dist() {
  # Where git refuses the checkout, this stops before anything is written.
  checkout "$repo" || :
  staging=$out/staging
  rm -rf "$staging" && mkdir -p "$staging"
  source_tree "$repo" "$staging/$name"
  export SOURCE_DATE_EPOCH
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
  # Under whatever prefix, bindir or mandir make was given.
  make install DESTDIR="$check/staged"
  installed=$(cd "$check/staged" && find . ! -type d | sort)
  printf '%s\n' "$installed" | grep -q '/bin/bracket-check$' &&
    printf '%s\n' "$installed" | grep -q '/man1/bracket-check\.1$' &&
    [ "$(printf '%s\n' "$installed" | wc -l)" = 2 ] ||
    fail "make install put in the program and its manual page, and nothing else? It put in: $installed"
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

# text PAGE: the manual page as plain text for Windows: ASCII alone,
# flush left, no word hyphenated across lines.
text() {
  { echo .ad l && cat "$1"; } | groff -man -Tascii -P-cbou -rHY=0
}

# protected BUILD [windows]: each object of the program in BUILD was
# compiled with the stack protector and fortified calls (its compile line,
# as CMake records it, ends with them in force, and is optimised, which
# fortifying needs), so no object can go without them unseen; and the
# program calls the stack protector and, but on Windows, a fortified
# function, so the flags took effect. (MinGW-w64's headers fortify none of
# the calls that the program makes.)
protected() {
  commands=$1/compile_commands.json
  [ -s "$commands" ] || fail "$1: no compile_commands.json to tell how each object was compiled"
  lines=$(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$commands")
  [ -n "$lines" ] || fail "$commands names no compile line"
  printf '%s\n' "$lines" | awk '{
      protector = fortify = optimise = object = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^-f(no-)?stack-protector/) protector = $i
        if ($i ~ /^-[DU]_FORTIFY_SOURCE/) fortify = $i
        if ($i ~ /^-O/) optimise = $i
        if ($i == "-o") object = $(i + 1)
      }
      why = ""
      if (protector != "-fstack-protector-strong" && protector != "-fstack-protector-all")
        why = why " no stack protector (" (protector == "" ? "none" : protector) ")"
      if (fortify !~ /^-D_FORTIFY_SOURCE=[23]$/)
        why = why " no fortified calls (" (fortify == "" ? "none" : fortify) ")"
      if (optimise == "" || optimise == "-O0")
        why = why " not optimised, so not fortified"
      if (why != "") { print object ":" why; bad = 1 }
    }
    END { exit bad }' || fail "$1: objects compiled without protection (above)"
  objects=$(find "$1/CMakeFiles" -name '*.o' -o -name '*.obj' | wc -l)
  compiled=$(printf '%s\n' "$lines" | wc -l)
  [ "$objects" = "$compiled" ] ||
    fail "$1: $objects objects, but compile_commands.json has $compiled compile lines"
  calls=$(find "$1/CMakeFiles" -name '*.o' -exec readelf -s -W {} \; |
    awk '$7 == "UND" { print $8 }'
  find "$1/CMakeFiles" -name '*.obj' -exec x86_64-w64-mingw32-nm -u -P {} \; |
    awk '{ print $1 }')
  printf '%s\n' "$calls" | grep -q -x __stack_chk_fail ||
    fail "$1: no stack protector in the program's own code"
  [ "${2:-}" = windows ] || printf '%s\n' "$calls" | grep -q -x '__.*_chk' ||
    fail "$1: no fortified call in the program's own code"
}

# hardened PROGRAM: a static-pie, with RELRO and immediate binding, which
# needs no library at all.
hardened() {
  readelf -h -W "$1" | grep -q 'Type: *DYN' ||
    fail "$1 is not position-independent: $(readelf -h -W "$1" | grep Type:)"
  segments=$(readelf -l -W "$1")
  case $segments in *INTERP*) fail "$1 is not static: it asks for an interpreter" ;; esac
  case $segments in *GNU_RELRO*) ;; *) fail "$1 has no RELRO segment" ;; esac
  dynamic=$(readelf -d -W "$1")
  case $dynamic in *NEEDED*) fail "$1 needs a library: $dynamic" ;; esac
  case $dynamic in *BIND_NOW* | *'FLAGS_1'*NOW*) ;; *) fail "$1 binds late" ;; esac
}

# packaged: for each line WHAT|FILE read, in the order of WHAT's first
# line, "WHAT: " and the packages, with their versions, that hold its
# FILEs (or FILE itself, where no package holds it), asking dpkg once.
packaged() {
  cat >"$work/files"
  # dpkg knows a file by the path that it unpacked it to: the file, its
  # link's target, or either without /usr (merged /usr).
  cut -d '|' -f 2 "$work/files" | sort -u | while read -r file; do
    target=$(readlink -f "$file")
    for path in "$file" "$target"; do
      printf '%s|%s\n' "$file" "$path"
      printf '%s|%s\n' "$file" "${path#/usr}"
    done
  done >"$work/paths"
  cut -d '|' -f 2 "$work/paths" | sort -u | xargs dpkg -S 2>/dev/null |
    grep -v '^diversion' | sed -e 's/: \//|\//' -e 's/^\([^,|]*\)[^|]*|/\1|/' >"$work/holders"
  cut -d '|' -f 1 "$work/holders" | sort -u | xargs -r dpkg-query -W \
    -f '${binary:Package}|${binary:Package} ${Version}\n' >"$work/versions"
  awk -F '|' '
    FILENAME ~ /versions$/ { version[$1] = $2; next }
    FILENAME ~ /holders$/ { held[$2] = $1; next }
    FILENAME ~ /paths$/ { if ($2 in held && !($1 in found)) found[$1] = held[$2]; next }
    !($1 in order) { order[$1] = ++n }
    { print order[$1] "|" $1 "|" ($2 in found ? version[found[$2]] : $2 " (no package)") }
  ' "$work/versions" "$work/holders" "$work/paths" "$work/files" |
    sort -t '|' -k 1,1n -k 3 -u | awk -F '|' '
      $2 != what { if (what != "") print ""; what = $2; printf "%s: %s", $2, $3; next }
      { printf ", %s", $3 }
      END { if (what != "") print "" }'
}

# runs TOOL: the files whose code TOOL runs: its program (a script's
# interpreter too), the programs that a compiler runs, as it names them
# itself, and every shared library that each of those loads (not one that
# LD_PRELOAD puts in: faketime's, say).
runs() {
  {
    command -v "$1"
    case $1 in
    *g++*) for part in cc1plus collect2 as ld lto-wrapper; do
      "$1" -print-prog-name="$part"
    done ;;
    esac
  } | while read -r file; do
    file=$(command -v "$file") || continue
    echo "$file"
    interpreter=$(sed -n '1s/^#! *\([^ ]*\).*/\1/p' "$file" 2>/dev/null)
    [ -z "$interpreter" ] || { echo "$interpreter" && file=$interpreter; }
    env -u LD_PRELOAD ldd "$file" 2>/dev/null | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) .*/\1/p'
  done
}

# changed PACKAGE: the date of the package's version, from its changelog,
# as seconds; nothing where it has none.
changed() {
  pkg=${1%% *}
  pkg=${pkg%%:*}
  for log in /usr/share/doc/"$pkg"/changelog.Debian*.gz; do
    [ -f "$log" ] || continue
    date -d "$(zcat "$log" | sed -n '/^ -- /{s/.*>  //p;q}')" +%s 2>/dev/null
    return
  done
}

# The commit, the date, and every package whose code shapes a release's
# bytes, found from the tools that make them (the programs and libraries
# that each runs) and the libraries linked into the programs: the same
# packages give the same bytes. The .buildinfo files record the .debs'
# builds as Debian does.
toolchain_file() {
  echo "bracket-check $version"
  echo "commit: $commit"
  echo "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
  echo "built on: $(. /etc/os-release && echo "$PRETTY_NAME")"
  tools="$(for arch in $arches; do
    for tool in g++ objcopy strip; do echo "$(triplet "$arch")-$tool"; done
  done) x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres cmake make
    groff dpkg-buildpackage dh dh_strip dpkg-deb tar gzip zip"
  # Here, not in the pipeline below, where fail would end only a subshell.
  for tool in $tools; do
    command -v "$tool" >/dev/null || fail "no $tool here, to name its package"
  done
  {
    for tool in $tools; do
      runs "$tool" | sed "s/^/$tool|/"
    done
    # The libraries linked into the programs, as each compiler finds
    # them, and the C libraries whose versions the .debs depend on.
    for arch in $arches; do
      for library in libc.a libstdc++.a libgcc.a; do
        echo "linked into the $arch program|$("$(triplet "$arch")-g++" -print-file-name=$library)"
      done
    done
    for library in libmsvcrt.a libstdc++.a libssp.a; do
      echo "linked into the Windows program|$(x86_64-w64-mingw32-g++-posix -print-file-name=$library)"
    done
    for arch in $arches; do
      echo "C library of the $(debarch "$arch") .deb|/lib/$(triplet "$arch")/libc.so.6"
    done
  } | packaged >"$work/tools"
  # The snapshot archive's date: the newest version's, by its changelog.
  newest=$(sed 's/^[^:]*: //' "$work/tools" | tr ',' '\n' | sed 's/^ *//' |
    sort -u | while read -r pkg; do changed "$pkg"; done | sort -n | tail -n 1)
  [ -n "$newest" ] || fail "no package's changelog tells its date"
  echo "snapshot date: $(date -u -d "@$newest" +%Y%m%dT%H%M%SZ) (the newest changelog entry of these packages; Debian's snapshot archive holds them all from then on, until one is replaced)"
  cat "$work/tools"
}

# home: h, a gpg home of its own, in a short private folder (gpg-agent's
# sockets are there, and a socket's path cannot be long), gone when this
# ends.
homes=
home() {
  parent=${TMPDIR:-/tmp}
  [ ${#parent} -le 40 ] || parent=/tmp
  h=$(mktemp -d "$parent/gpg.XXXXXX") || fail "cannot make a gpg home in $parent"
  homes="$homes $h"
}
trap 'for h in $homes; do gpgconf --homedir "$h" --kill all 2>/dev/null; rm -rf "$h"; done
  [ -z "${check:-}" ] || rm -rf "$check"' EXIT

# keys FILE: the fingerprints of the primary keys in FILE, the project's
# release keys (KEYS), a line each; none where it holds none.
keys() {
  # A home of its own, not home's: this runs in a command substitution or a
  # pipeline, where home's list of homes to remove would be lost.
  k=$(mktemp -d) || fail "cannot make a gpg home"
  gpg --homedir "$k" --batch --with-colons --show-keys "$1" 2>/dev/null |
    awk -F: '$1 == "pub" { primary = 1; next } $1 == "fpr" && primary { print $10; primary = 0 }'
  rm -rf "$k"
}

# signer KEYS: the fingerprint of the key SIGNING_KEY names in gpg's
# keyring (GNUPGHOME), which must be one of the keys in KEYS: a release is
# signed by a key that the repository publishes, or not at all.
signer() {
  fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$SIGNING_KEY" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fingerprint" ] || fail "no secret key $SIGNING_KEY in gpg's keyring"
  keys "$1" | grep -q -x "$fingerprint" ||
    fail "$SIGNING_KEY ($fingerprint) is not a release key of $1: add its public key there, and commit it, to sign with it"
  echo "$fingerprint"
}

# verify FOLDER KEYS: FOLDER/SHA256SUMS.asc is a good signature of
# FOLDER/SHA256SUMS by a key in KEYS, as gpgv finds with those keys alone.
verify() {
  home
  gpg --homedir "$h" --batch --quiet --import "$2" 2>/dev/null &&
    gpg --homedir "$h" --batch --export >"$h/keys.gpg" &&
    gpgv --keyring "$h/keys.gpg" "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
}

# sign FOLDER KEYS: FOLDER/SHA256SUMS.asc, an armored detached signature
# of FOLDER/SHA256SUMS by the key SIGNING_KEY names, which must be in KEYS,
# and the signature must verify with KEYS alone.
sign() {
  rm -f "$1/SHA256SUMS.asc"
  fingerprint=$(signer "$2") || exit 1
  gpg --batch --yes --armor --detach-sign --local-user "$fingerprint" \
    --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS" ||
    fail "gpg cannot sign with $SIGNING_KEY"
  verify "$1" "$2" || fail "the signature does not verify with the keys of $2"
}

release() {
  # A key that is not the project's, or a checkout that git refuses, stops
  # this before a file of the last release is deleted.
  [ -z "${SIGNING_KEY:-}" ] || signer "$repo/KEYS" >/dev/null
  checkout "$repo" || :
  unset MAKEFLAGS MFLAGS MAKELEVEL
  rm -f "$out/SHA256SUMS" "$out/SHA256SUMS.asc"
  for file in $files; do rm -f "$out/$file"; done
  dist
  work=$out/work
  unpack "$tarball" "$work"
  source=$work/$name
  for arch in $arches; do
    build release-linux-$arch
    protected "$source/build-release-linux-$arch"
    hardened "$source/build-release-linux-$arch/bracket-check"
  done
  build release-windows-x86_64
  protected "$source/build-release-windows-x86_64" windows
  page=$source/build-release-linux-$first/bracket-check.1

  cd "$work"
  for arch in $arches; do
    stage "$name-linux-$arch" "$source/build-release-linux-$arch/bracket-check" 755 \
      "$page" 644 "$source/LICENSE" 644 "$source/README.md" 644
    pack "$name-linux-$arch" "$out/$name-linux-$arch.tar.gz"
    install -m 644 "$source/build-release-linux-$arch/bracket-check.debug" \
      "$out/$name-linux-$arch.debug"
  done

  windows=$name-windows-x86_64
  stage "$windows" "$source/build-release-windows-x86_64/bracket-check.exe" 755 \
    "$source/LICENSE" 644 "$source/README.md" 644
  mv "$windows/LICENSE" "$windows/LICENSE.txt"
  text "$page" >"$windows/bracket-check.txt"
  chmod 644 "$windows/bracket-check.txt"
  for text in LICENSE.txt README.md bracket-check.txt; do
    crlf "$windows/$text"
  done
  find "$windows" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$windows" | sort | TZ=UTC zip -X -q -@ "$out/$windows.zip"

  # The .debs, by Debian's own route: natively, and cross-built for the
  # other architectures.
  for arch in $arches; do
    sh "$source/tools/debian.sh" --release "$(debarch "$arch")" || exit 1
    for file in $(cd "$source/build-debian" && echo *.deb *.buildinfo); do
      case " $files " in
      *" $file "*) cp "$source/build-debian/$file" "$out/" ;;
      *) fail "Debian's build made $file, which is no release file" ;;
      esac
    done
    # lintian checks the packages of a build, and its .buildinfo, together.
    hints=$(cd "$source/build-debian" && lintian -I --pedantic *.deb *.buildinfo 2>/dev/null) ||
      fail "lintian failed on the $(debarch "$arch") packages"
    [ -z "$hints" ] || fail "lintian on the $(debarch "$arch") packages: $hints"
  done

  toolchain_file >"$out/$toolchain" || exit 1
  cd "$out"
  sha256sum $files >SHA256SUMS
  if [ -n "${SIGNING_KEY:-}" ]; then
    sign "$out" "$repo/KEYS"
  fi
  rm -rf "$work"
  ls -l $files SHA256SUMS ${SIGNING_KEY:+SHA256SUMS.asc}
}

# The files as a user gets them: their checksums hold, and their signature
# where there is one; signing works, and a changed SHA256SUMS fails its
# signature; the static programs are hardened; the .exe needs no library
# but Windows' own and carries its version; its manual is plain text; this
# machine's static program runs in a root that holds nothing else, and the
# other architectures' .debs under qemu-user; and the suite's portable
# cases pass on the other architectures' programs under qemu-user and on
# the .exe under wine.
test_release() {
  cd "$out"
  sha256sum -c SHA256SUMS
  if [ -e SHA256SUMS.asc ]; then
    verify "$out" "$repo/KEYS" || fail "SHA256SUMS.asc does not verify with the keys of KEYS"
  elif [ -n "$(keys "$repo/KEYS")" ]; then
    echo "SHA256SUMS is not signed, though KEYS holds release keys"
  fi
  check=$out/check
  rm -rf "$check" && mkdir -p "$check"
  signing "$check/signing"

  for arch in $arches; do
    unpack "$out/$name-linux-$arch.tar.gz" "$check/$arch"
    hardened "$check/$arch/$name-linux-$arch/bracket-check"
  done
  echo "the static programs are static-pies, with RELRO and immediate binding"
  for arch in $arches; do
    program=$check/$arch/$name-linux-$arch/bracket-check
    debug=$out/$name-linux-$arch.debug
    id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
    [ -n "$id" ] || fail "the $arch program has no build-id"
    [ "$(readelf -n "$debug" | sed -n 's/^ *Build ID: //p')" = "$id" ] ||
      fail "$name-linux-$arch.debug is not the debug information of the $arch program"
    readelf -s -W "$debug" | awk '{ print $8 }' | grep -q -x __stack_chk_fail ||
      fail "$name-linux-$arch.debug shows no stack protector"
  done
  echo "each .debug is its program's (same build-id), and shows the stack protector"

  unpack "$out/$name-windows-x86_64.zip" "$check/windows"
  exe=$check/windows/$name-windows-x86_64/bracket-check.exe
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p')
  for dll in $dlls; do
    case $dll in
    # ADVAPI32 gives the stack protector its random guard.
    KERNEL32.dll | msvcrt.dll | ADVAPI32.dll | api-ms-win-*) ;;
    *) fail "bracket-check.exe needs $dll" ;;
    esac
  done
  [ -n "$dlls" ] || fail "no DLL named in bracket-check.exe"
  # The version resource, whose texts are UTF-16.
  for field in FileVersion ProductVersion; do
    strings -e l "$exe" | grep -A 1 -x "$field" | grep -q -x -F "$version" ||
      fail "bracket-check.exe carries no $field $version"
  done
  echo "bracket-check.exe needs only $(echo $dlls) and carries version $version"
  x86_64-w64-mingw32-objdump -p "$exe" | grep -q -w CryptGenRandom ||
    fail "bracket-check.exe has no stack protector: its guard's CryptGenRandom is not called"
  echo "bracket-check.exe has the stack protector's runtime"
  manual=$check/windows/$name-windows-x86_64/bracket-check.txt
  plain "$manual" "$check/page.1"

  # This machine's static program runs in a root that holds nothing else;
  # every other architecture's .deb and the suite's portable cases run
  # under qemu-user.
  for arch in $arches; do
    if [ "$(debarch "$arch")" = "$native" ]; then
      empty=$check/empty
      rm -rf "$empty" && mkdir "$empty"
      cp "$check/$arch/$name-linux-$arch/bracket-check" "$empty/"
      said=$(printf '(a+b)*[c-d]\n' | unshare --user --map-root-user \
        chroot "$empty" /bracket-check) || fail "the static $arch program failed in an empty root"
      [ "$said" = "Enter an algebraic expression : Balanced Parentheses
Valid expression" ] || fail "the static $arch program in an empty root said: $said"
      echo "the static $arch program runs in an empty root"
      continue
    fi
    deb=bracket-check_${version}_$(debarch "$arch").deb
    dpkg-deb -x "$out/$deb" "$check/$deb"
    said=$(printf '(a]\n' | "qemu-$arch" "$check/$deb/usr/bin/bracket-check") ||
      fail "the program of $deb failed under qemu-$arch"
    [ "$said" = "Enter an algebraic expression : Mismatched parentheses are : ( and ]
Invalid expression" ] || fail "the program of $deb said: $said"
    echo "the program of $deb runs under qemu-$arch"

    (cd "$repo" &&
      cmake --preset emulated-tests --fresh >/dev/null \
        -DBRACKET_CHECK_EMULATED_PROGRAM="$check/$arch/$name-linux-$arch/bracket-check" \
        -DBRACKET_CHECK_EMULATOR="qemu-$arch" &&
      cmake --build --preset emulated-tests && ctest --preset emulated-tests) ||
      fail "the suite's portable cases failed on the $arch program"
  done

  cd "$repo"
  cmake --preset windows-tests --fresh >/dev/null \
    -DBRACKET_CHECK_WINDOWS_PROGRAM="$exe"
  cmake --build build-windows-tests
  ctest --preset windows-tests
  rm -rf "$check"
}

# plain MANUAL PAGE: MANUAL, the text manual, is ASCII alone, with CR LF
# line ends, and hyphenates no word: it holds the words that PAGE, the
# manual page made from it, gives on lines too long to break.
plain() {
  other=$(printf '[^ -~\r]')
  LC_ALL=C grep -q -n "$other" "$1" &&
    fail "$1 holds more than printable ASCII: $(LC_ALL=C grep -n "$other" "$1" | head -n 3)"
  [ "$(grep -c "$(printf '\r')\$" "$1")" = "$(wc -l <"$1")" ] ||
    fail "$1 has lines that do not end in CR LF"
  tar -x -z -f "$out/$name-linux-$first.tar.gz" -O \
    "$name-linux-$first/bracket-check.1" >"$2"
  words() { tr -d '\r' | tr -s ' \n' '\n\n' | sed '/^$/d' | sort -u; }
  groff -man -Tascii -P-cbou -rHY=0 -rLL=2000n "$2" | words >"$2.wide"
  words <"$1" >"$2.narrow"
  cmp -s "$2.wide" "$2.narrow" ||
    fail "$1 breaks words that the page keeps whole: $(comm -13 "$2.wide" "$2.narrow" | head -n 5 | tr '\n' ' ')"
  echo "bracket-check.txt is plain ASCII with CR LF line ends, no word broken"
}

# signing FOLDER: a throwaway key, in a throwaway keyring and in a
# throwaway file of release keys, signs a SHA256SUMS as a release signs it,
# and the signature verifies; a changed SHA256SUMS fails it; and another
# key, not in that file, is refused.
signing() {
  mkdir -p "$1"
  home
  GNUPGHOME=$h
  export GNUPGHOME
  for who in test other; do
    gpg --batch --quiet --passphrase '' --quick-generate-key \
      "bracket-check $who <$who@bracket-check.invalid>" ed25519 sign 1d
  done
  gpg --batch --armor --export test@bracket-check.invalid >"$1/KEYS"
  cp "$out/SHA256SUMS" "$1/"
  SIGNING_KEY=test@bracket-check.invalid
  sign "$1" "$1/KEYS"
  sed '1y/0123456789abcdef/123456789abcdef0/' "$out/SHA256SUMS" >"$1/SHA256SUMS"
  if verify "$1" "$1/KEYS" 2>/dev/null; then
    fail "a changed SHA256SUMS still verifies"
  fi
  if (SIGNING_KEY=other@bracket-check.invalid && signer "$1/KEYS") 2>/dev/null; then
    fail "a key that is not in KEYS signs"
  fi
  unset GNUPGHOME SIGNING_KEY
  echo "a release key signs SHA256SUMS, a changed SHA256SUMS fails, and a key not in KEYS is refused"
}

# The release made again from its source tarball, twice: by make release,
# in a folder whose path has a space, under umask 077; then by Debian's
# reprotest, under every variation that it makes here but another user
# (build path, time, time zone, locale, host name, home, PATH, umask, file
# order, kernel, CPUs, ASLR, environment), with the first build as its
# control. Each must give the same bytes (where they differ, diffoscope
# shows where); and where a release is made here, the same SHA256SUMS as
# that release.
reproducible() {
  dist >/dev/null
  check=$out/reprotest
  rm -rf "$check"
  unpack "$tarball" "$check/source path"
  source="$check/source path/$name"
  (cd "$source" && umask 077 && make release) >"$check/log" 2>&1 || {
    tail -n 30 "$check/log"
    fail "make release failed in the unpacked tarball"
  }
  if [ -f "$out/SHA256SUMS" ]; then
    cmp "$out/SHA256SUMS" "$source/build-release/SHA256SUMS" ||
      fail "the release made from its source tarball has other SHA256SUMS than $out/SHA256SUMS"
    echo "the source tarball, unpacked elsewhere, makes the release's SHA256SUMS"
  fi
  # reprotest's control is that build: its files where reprotest keeps a
  # build's, and the tree left as it was unpacked.
  control=$check/control/source-root/build-release
  mkdir -p "$control" &&
    mv "$source/build-release/SHA256SUMS" "$source"/build-release/bracket-check* "$control/" &&
    rm -rf "$source/build-release" || fail "cannot keep the first build for reprotest"
  (cd "$source" &&
    reprotest --min-cpus=2 --vary=-user_group --store-dir "$check/store" \
      --control-build "$check/control" \
      -c 'make release' . 'build-release/SHA256SUMS build-release/bracket-check*') ||
    fail "reprotest's build of the release differs (diffoscope says where, above)"
  echo "reprotest: the release is the same bytes under every variation"
  rm -rf "$check"
}

case ${1:-} in
files) printf '%s\n' $files ;;
test-reproducible) reproducible ;;
dist) dist ;;
distcheck) distcheck ;;
release) release ;;
test-release) test_release ;;
*) fail "usage: release.sh files|dist|distcheck|release|test-release|test-reproducible" ;;
esac
