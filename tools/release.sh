#!/bin/sh
# SPDX-License-Identifier: MIT
#
# release.sh (make release): a release's files, in build-release/, each
# made from the source tarball, git archive of the last commit (--dist
# makes it alone; an unpacked tarball takes the one beside it): for each
# architecture of tools/architectures, the static program, hardened, with
# its manual page and checkall.sh, its debug information apart, and the
# .deb, -dbgsym and .buildinfo of Debian's own route (the native one naming
# every package that made the files); the Windows .zip; SHA256SUMS, signed
# where SIGNING_KEY names a release key of the commit's KEYS. They are
# built in a mount namespace where /usr/local is empty, with an environment
# of their own, so that one commit and the same packages give the same
# bytes anywhere. It needs root, or user namespaces.
set -eu
# Of the builder's environment, only the key, gpg's home, HOME (for gpg's
# keyring and git's trust) and the build's jobs reach the files.
[ -n "${BRACKET_CHECK_OWN_ENV:-}" ] ||
  exec env -i BRACKET_CHECK_OWN_ENV=1 PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="${HOME:-/}" \
    ${SIGNING_KEY:+SIGNING_KEY="$SIGNING_KEY"} ${GNUPGHOME:+GNUPGHOME="$GNUPGHOME"} \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL"} \
    sh "$0" "$@"
export LC_ALL=C TZ=UTC
umask 022
fail() {
  echo "release: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/build-release
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=bracket-check-$version
tarball=$out/$name.tar.gz
# The Linux architectures: ARCH, Debian's DEBARCH and the GNU TRIPLET.
architectures=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/tools/architectures")
native=$(dpkg --print-architecture)
files="$name.tar.gz $(printf '%s\n' "$architectures" | awk -v n="$name" -v v="$version" '{
  printf "%s-linux-%s.tar.gz %s-linux-%s.debug bracket-check_%s_%s.deb bracket-check-dbgsym_%s_%s.deb bracket-check_%s_%s.buildinfo ",
    n, $1, n, $1, v, $2, v, $2, v, $2 }')$name-windows-x86_64.zip"

# dist: the tarball, git archive of the last commit, as gzip -9n packs it.
dist() {
  git -C "$repo" rev-parse --verify -q HEAD >/dev/null ||
    fail "$repo: git cannot read its last commit (not a checkout, or one git does not trust), to pack it"
  [ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
    echo "release: the last commit is packed; uncommitted changes are left out" >&2
  mkdir -p "$out" && git -C "$repo" archive --format=tar --prefix="$name/" -o "$out/$name.tar" HEAD &&
    gzip -9nf "$out/$name.tar" || fail "git cannot pack the last commit (above)"
}

# pack FOLDER ARCHIVE: FOLDER as a tar.gz, the same whoever packs it.
pack() {
  tar -c -f "$2" -I 'gzip -9n' --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" "$1"
}

# protected BUILD: each object of BUILD was compiled, as its compile line
# ends, with the stack protector, fortified calls, and optimised.
protected() {
  sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" >"$work/lines"
  [ -s "$work/lines" ] || fail "$1: no compile line in compile_commands.json"
  awk '{
      protector = fortify = optimise = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^-f(no-)?stack-protector/) protector = $i
        if ($i ~ /^-[DU]_FORTIFY_SOURCE/) fortify = $i
        if ($i ~ /^-O/) optimise = $i
        if ($i == "-o") object = $(i + 1)
      }
      if (protector !~ /^-fstack-protector-(strong|all)$/ ||
          fortify !~ /^-D_FORTIFY_SOURCE=[23]$/ || optimise ~ /^(-O0)?$/) {
        print object ": " protector " " fortify " " optimise; bad = 1
      }
    }
    END { exit bad }' "$work/lines" || fail "$1: objects compiled without protection (above)"
  [ "$(find "$1/CMakeFiles" -name '*.o' -o -name '*.obj' | wc -l)" = "$(wc -l <"$work/lines")" ] ||
    fail "$1: an object has no compile line in compile_commands.json"
}

# documents linux|windows SOURCE PAGE FOLDER: into FOLDER, the documents of
# a Linux archive or the zip, from the tree SOURCE and its manual page PAGE
# (make test-release compares each archive's with them).
documents() {
  case $1 in
  linux) cp "$3" "$2/LICENSE" "$2/README.md" "$2/docs/examples/checkall.sh" "$4/" ;;
  windows)
    cp "$2/LICENSE" "$4/LICENSE.txt" && cp "$2/docs/windows/README.txt" "$2/docs/examples/checkall.bat" "$4/" &&
      # The manual as plain text, for Windows: ASCII, flush left, whole words.
      groff -man -Tascii -P-cbou -rHY=0 -rwindows=1 "$3" >"$4/bracket-check.txt" &&
      for text in LICENSE.txt README.txt bracket-check.txt; do
        sed -i 's/$/\r/' "$4/$text" || exit 1
      done
    ;;
  esac || fail "the documents of the $1 archive cannot be made"
}

# build_files: every file but the tarball and SHA256SUMS, in the namespace.
build_files() {
  mount -t tmpfs -o ro,mode=755 tmpfs /usr/local
  mkdir "$work/home"
  export HOME="$work/home"
  tar -x -z -f "$tarball" -C "$work"
  source=$work/$name
  # The commit's time, which git archive gives every file.
  SOURCE_DATE_EPOCH=$(stat -c %Y "$source/CMakeLists.txt")
  export SOURCE_DATE_EPOCH
  cd "$source"
  for preset in $(printf '%s\n' "$architectures" | awk '{ print "release-linux-" $1 }') \
    release-windows-x86_64; do
    { cmake --preset "$preset" && cmake --build --preset "$preset"; } >"$work/$preset.log" 2>&1 || {
      tail -n 30 "$work/$preset.log"
      fail "the $preset build failed"
    }
    protected "build-$preset"
  done
  page=$source/build-release-windows-x86_64/bracket-check.1

  cd "$work"
  printf '%s\n' "$architectures" | while read -r arch debarch triplet; do
    mkdir "$name-linux-$arch"
    cp "$source/build-release-linux-$arch/bracket-check" "$name-linux-$arch/"
    documents linux "$source" "$page" "$name-linux-$arch"
    pack "$name-linux-$arch" "$out/$name-linux-$arch.tar.gz"
    cp "$source/build-release-linux-$arch/bracket-check.debug" "$out/$name-linux-$arch.debug"

    # The .debs, natively, with the release's tools among the build's, so
    # that its .buildinfo names them; or by Debian's cross-building route.
    if [ "$debarch" = "$native" ]; then
      options="-Pnocheck,pkg.bracket-check.release"
    else
      options="--host-arch $debarch -Pnocheck,cross"
    fi
    # One job, whatever the builder's cores: the .buildinfo records it.
    (cd "$source" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -b -us -uc -j1 $options) \
      </dev/null >"$work/$debarch.log" 2>&1 || {
      tail -n 30 "$work/$debarch.log"
      fail "dpkg-buildpackage for $debarch failed"
    }
    # The .buildinfo's Build-Date is the commit's, as a rebuild's is.
    sed -i "s/^Build-Date: .*/Build-Date: $(date -R -u -d "@$SOURCE_DATE_EPOCH")/" \
      "bracket-check_${version}_$debarch.buildinfo"
    hints=$(lintian -I --pedantic ./*_"$debarch".deb ./*_"$debarch".buildinfo 2>/dev/null) ||
      fail "lintian failed on the $debarch packages"
    [ -z "$hints" ] || fail "lintian on the $debarch packages: $hints"
    mv ./*_"$debarch".deb ./*_"$debarch".buildinfo "$out/"
  done

  windows=$name-windows-x86_64
  mkdir "$windows"
  cp "$source/build-release-windows-x86_64/bracket-check.exe" "$windows/"
  documents windows "$source" "$page" "$windows"
  find "$windows" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  find "$windows" >"$work/zipped" && sort -o "$work/zipped" "$work/zipped" &&
    TZ=UTC zip -X -q -@ "$out/$windows.zip" <"$work/zipped" || fail "the zip cannot be made"
}

case ${1:-} in
--build)
  build_files
  exit
  ;;
--documents)
  documents "$2" "$3" "$4" "$5"
  exit
  ;;
--dist)
  dist
  echo "$tarball"
  exit
  ;;
--files) # their names, VERSION for the version, for docs/packaging.md's table
  printf '%s\n' $files | sed "s/$version/VERSION/"
  exit
  ;;
esac

# The keys are the commit's: a KEYS of the checkout's own, not committed,
# signs nothing. A key that is no release key, or a tree without a mount
# namespace, stops this before a file of the last release is deleted.
. "$repo/tools/keys.sh"
trap 'gpg_homes_gone; rm -rf "${work:-}"' EXIT
if [ -e "$repo/.git" ]; then
  git -C "$repo" show HEAD:KEYS >"$gpg_root/KEYS" || fail "git cannot show the committed KEYS"
  cmp -s "$gpg_root/KEYS" "$repo/KEYS" || fail "KEYS differs from the last commit's: commit it, or put it back, first"
fi
[ -z "${SIGNING_KEY:-}" ] || signer "$repo/KEYS"
namespace="unshare --mount --propagation private"
[ "$(id -u)" = 0 ] || namespace="unshare --user --map-root-user --mount --propagation private"
$namespace true 2>/dev/null ||
  fail "no mount namespace of its own, to build where /usr/local is empty: run this as root, or where user namespaces are allowed"
if [ -e "$repo/.git" ]; then
  dist
else
  # An unpacked tarball, beside the tarball it came from.
  [ -f "$repo/../$name.tar.gz" ] && mkdir -p "$out" && cp "$repo/../$name.tar.gz" "$tarball" ||
    fail "$repo is no git checkout, and $name.tar.gz is not beside it, to build the release from"
fi
# Each other architecture's .deb is built with its own C library.
printf '%s\n' "$architectures" | while read -r arch debarch triplet; do
  [ "$debarch" = "$native" ] || sh "$repo/tools/needs.sh" --host "$debarch" nocheck cross || exit 1
done
rm -f "$out/SHA256SUMS" "$out/SHA256SUMS.asc"
for file in $files; do
  [ "$file" = "$name.tar.gz" ] || rm -f "$out/$file"
done
# dpkg-buildflags maps a build path away only where it holds none but
# these characters: elsewhere, the files are built in a folder of /tmp.
case $out in
*[!+:.0-9a-zA-Z~/_-]*) work=$(mktemp -d /tmp/bracket-check-release.XXXXXX) ;;
*) work=$out/work && rm -rf "$work" && mkdir "$work" ;;
esac
export work
$namespace sh "$0" --build
cd "$out"
sha256sum $files >SHA256SUMS
[ -z "${SIGNING_KEY:-}" ] || sign "$out" "$repo/KEYS"
ls -l $files SHA256SUMS ${SIGNING_KEY:+SHA256SUMS.asc}
