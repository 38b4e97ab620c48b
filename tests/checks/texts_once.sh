#!/bin/sh
# SPDX-License-Identifier: MIT
#
# texts_once.sh SOURCE: the program's texts are stated once for the tests,
# in tests/helpers/texts.hpp, and nowhere else in the tree but the program
# itself (src/) and what users read (README.md, the manual page and the
# examples, which the docs and examples tests hold to the program, the
# zip's README.txt, which the Windows tests hold to it, and
# NEWS.md, which records what a release said); so that a reworded text
# cannot leave a check behind that still expects, or still writes, the old
# words. bench/floor.c, the floor that writes what a run writes, is
# measured and tests nothing. The tree is the project's own files: those
# git tracks; a build folder, or any other file of the builder's, is none
# of them. Where git cannot tell them (an unpacked source tarball), the
# check is skipped, saying why.
set -u
source=$1
texts=$source/tests/helpers/texts.hpp
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
# The texts: the string literals of texts.hpp that start with a capital
# letter and hold a blank, without their line end.
grep -o '"[A-Z][^"]* [^"]*"' "$texts" | sed -e 's/^"//' -e 's/"$//' -e 's/\\n$//' >"$tmp/texts"
[ "$(wc -l <"$tmp/texts")" -ge 10 ] || {
  echo "$texts: fewer texts than the program writes"
  exit 1
}
if [ -e "$source/.git" ]; then
  # Reading the list of files is safe in a checkout of another owner's.
  git -C "$source" -c safe.directory="$source" ls-files >"$tmp/files" || {
    echo "$source: git cannot list its files"
    exit 1
  }
else
  # A git archive of the source, as the release's tarball is: nothing
  # tells the project's files from a builder's, so nothing is judged.
  echo "skipped: $source is no git checkout (an unpacked source tarball?), so the project's own files cannot be told"
  exit 77
fi
[ "$(wc -l <"$tmp/files")" -ge 10 ] || {
  echo "$source: fewer files than the project has"
  exit 1
}
found=$(grep -v -x -e 'src/.*' -e tests/helpers/texts.hpp -e README.md \
  -e docs/bracket-check.1.in -e 'docs/examples/.*' -e docs/windows/README.txt -e NEWS.md \
  -e bench/floor.c "$tmp/files" |
  (cd "$source" && tr '\n' '\0' | xargs -0 -r grep -l -F -f "$tmp/texts"))
[ -z "$found" ] || {
  echo "these files state texts of the program's again (take them from texts.hpp):"
  printf '%s\n' "$found"
  exit 1
}
echo "the program's texts are stated once for the tests, in tests/helpers/texts.hpp"
