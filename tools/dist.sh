#!/bin/sh
# SPDX-License-Identifier: MIT
#
# dist.sh [TARBALL]: the source tarball, build-release/NAME.tar.gz unless
# named, NAME being bracket-check-VERSION. It holds the last commit's files
# under NAME/ and .tarball-source, which names the commit and
# SOURCE_DATE_EPOCH (the commit's time, whatever the environment says) and lists every
# other file with its SHA-256. In an unpacked tarball it packs exactly the
# files that list names, unchanged, so that a tarball packs itself again to
# the same bytes; a changed file stops it. The list vouches only that the
# files are the tarball's own as it came: without git, nothing can tell
# that they are the commit's; only a release's signature ties a tarball to
# its commit. Where git cannot read the checkout (no git, or a checkout
# that another user owns), it stops, saying why; anywhere else, nothing is
# packed.
set -eu
# Nothing of the caller's environment but its PATH and HOME (where git
# finds the checkouts its user trusts) reaches the tarball's bytes: not
# SOURCE_DATE_EPOCH, TAR_OPTIONS, GZIP, TZ, the locale, nor git's own.
[ -n "${BRACKET_CHECK_OWN_ENV:-}" ] ||
  exec env -i BRACKET_CHECK_OWN_ENV=1 PATH="$PATH" HOME="${HOME:-/}" sh "$0" "$@"
export LC_ALL=C
umask 022
fail() {
  echo "dist: $*" >&2
  exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
name=bracket-check-$version
tarball=${1:-$repo/build-release/$name.tar.gz}
case $tarball in /*) ;; *) tarball=$(pwd)/$tarball ;; esac
manifest=.tarball-source
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
tree=$staging/$name
mkdir "$tree"

if [ -e "$repo/.git" ]; then
  command -v git >/dev/null 2>&1 ||
    fail "$repo is a git checkout, but there is no git to tell its committed files: install git"
  top=$(git -C "$repo" rev-parse --show-toplevel 2>&1) ||
    fail "$top
$repo is a git checkout that git refuses (above), so its committed files cannot be told: where it is another user's, run this as its owner, or trust it with: git config --global --add safe.directory '$repo'"
  [ "$top" -ef "$repo" ] || fail "$repo is not the top of its checkout, $top"
  commit=$(git -C "$repo" rev-parse HEAD)
  SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct)
  [ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
    echo "dist: the last commit is taken; uncommitted changes are left out" >&2
  git -C "$repo" archive -o "$staging/commit.tar" HEAD && tar -x -f "$staging/commit.tar" -C "$tree" ||
    fail "git cannot pack the last commit (above)"
  rm -f "$staging/commit.tar"
  # A git import of a tarball has committed its list: a new one is made.
  rm -f "$tree/$manifest"
else
  [ -f "$repo/$manifest" ] ||
    fail "$repo is neither a git checkout nor an unpacked source tarball (it has no $manifest to list its files)"
  commit=$(sed -n 's/^commit: //p' "$repo/$manifest")
  SOURCE_DATE_EPOCH=$(sed -n 's/^SOURCE_DATE_EPOCH: //p' "$repo/$manifest")
  [ -n "$commit" ] && [ -n "$SOURCE_DATE_EPOCH" ] ||
    fail "$repo/$manifest names no commit or no SOURCE_DATE_EPOCH"
  listed=$(sed -n '/^[0-9a-f]\{64\}  /p' "$repo/$manifest")
  (cd "$repo" && printf '%s\n' "$listed" | sha256sum --quiet --strict -c) ||
    fail "files of the tarball in $repo have changed since it was made (above): only its files as they came are packed"
  printf '%s\n' "$listed" | cut -c 67- >"$staging/files" &&
    tar -c -f "$staging/files.tar" -C "$repo" --no-recursion --verbatim-files-from -T "$staging/files" &&
    tar -x -f "$staging/files.tar" -C "$tree" || fail "the files of $repo cannot be packed (above)"
  rm -f "$staging/files" "$staging/files.tar"
fi

(cd "$tree" && find . ! -type d >"$staging/files") || fail "the files in $tree cannot be listed"
sed 's|^\./||' "$staging/files" | sort | tr '\n' '\0' >"$staging/sorted" &&
  { echo "commit: $commit" && echo "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH" &&
    (cd "$tree" && xargs -0 sha256sum <"$staging/sorted"); } >"$staging/$manifest" ||
  fail "the files in $tree cannot be summed"
rm -f "$staging/files" "$staging/sorted"
mv "$staging/$manifest" "$tree/$manifest"
mkdir -p "$(dirname "$tarball")"
# tar's own reproducible options: the same entries whoever packs it.
(cd "$staging" && tar -c -f "$tarball.new" -I 'gzip -9n' --sort=name --format=gnu \
  --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
  --mtime="@$SOURCE_DATE_EPOCH" "$name")
mv "$tarball.new" "$tarball"
echo "$tarball"
