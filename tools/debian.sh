#!/bin/sh
# SPDX-License-Identifier: MIT
#
# debian.sh: the tree built as a Debian package is, by debhelper with
# --buildsystem=cmake: dpkg-buildflags with every hardening flag, CMake's
# build type None, the build, then the whole suite as dh_auto_test runs it,
# `make -j2 test ARGS+=--verbose ARGS+=-j2` in the build folder. It works
# on a copy of the tracked files in build-debian/, with packaging files of
# its own written there (a distribution keeps its own); any failure fails
# it, and with NO_SKIP set, so does a skipped test.
#
# With --release, the package of a release (make release runs it on the
# unpacked source tarball): no tests built or run, its debug symbols in
# the -dbgsym package that debhelper makes, and its changelog entry
# NEWS.md's for the version, dated SOURCE_DATE_EPOCH, as is the Build-Date
# of the .buildinfo that dpkg-buildpackage writes beside it, so that a
# rebuild gives the same bytes. MAINTAINER names whoever is answerable for it; there
# is no public address yet, so the default is one that cannot be mailed.
# With an architecture after it, the package for that architecture, built
# by Debian's own cross-building route (dpkg-buildpackage --host-arch, the
# cross build profile, and the architecture's C library from multiarch).
#
# With --packaging DIR, only the packaging, in DIR/debian/: what autopkgtest
# needs to run the package's own tests (debian/tests) on a built .deb.
#
#   sh tools/debian.sh [--release [ARCH] | --packaging DIR]   (or: make test-debian)
#
# Needs dpkg-dev, debhelper, fakeroot and the build dependencies named
# below; make test-debian installs them.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/tools/checkout.sh"
release=
host=
packaging=
case ${1:-} in
--release)
  release=1
  host=${2:-}
  [ "$host" != "$(dpkg-architecture -q DEB_BUILD_ARCH)" ] || host=
  ;;
--packaging) packaging=${2:?--packaging needs a folder} ;;
esac
maintainer=${MAINTAINER:-The bracket-check authors <authors@bracket-check.invalid>}
work=$repo/build-debian
fail() {
  echo "test-debian: $*" >&2
  exit 1
}
# dpkg-buildflags maps the build path away only where it holds no other
# character than these; elsewhere (a path with a space, say) the package is
# built in a temporary folder, and what it makes is moved here.
case $work in
*[!+:.0-9a-zA-Z~/_-]*)
  build=$(mktemp -d /tmp/bracket-check-debian.XXXXXX) || exit 1
  trap 'rm -rf "$build"' EXIT
  ;;
*) build=$work ;;
esac
source=$build/bracket-check
# made: what dpkg-buildpackage made, in build-debian/.
made() {
  [ "$build" = "$work" ] ||
    mv "$build"/*.deb "$build"/*.buildinfo "$build"/*.changes "$work/" ||
    fail "cannot move the packages to $work"
}

# The tree without its build folders: in a checkout, the files git knows
# of or would; elsewhere (an unpacked tarball, even one inside a
# checkout), the files that the tarball lists.
if [ -n "$packaging" ]; then
  source=$packaging
  rm -rf "$source/debian" && mkdir -p "$source" || exit 1
else
  rm -rf "$work" && mkdir -p "$work" "$source" || exit 1
  if checkout "$repo"; then
    git -C "$repo" -c core.quotepath=off ls-files --cached --others --exclude-standard >"$work/files"
  else
    listed "$repo" >"$work/files"
  fi || exit 1
  copy "$repo" "$source" <"$work/files" || fail "cannot copy the tree"
fi
version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' \
  "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

mkdir -p "$source/debian/source"
echo "3.0 (native)" >"$source/debian/source/format"
# NEWS.md's section for the version, as a changelog entry, without
# Markdown's marks: each paragraph an item, and the list that a paragraph
# leads into (it ends with a colon) sub-items of its.
{
  echo "bracket-check ($version) unstable; urgency=medium"
  echo
  sed -n "/^## $version[ ,]/,/^## /{/^## /d;p}" "$repo/NEWS.md" |
    sed -e 's/\*\*//g' -e 's/`//g' | awk '
      /^$/ { open = 0; next }
      /^- / {
        print (lead ? "    - " : "  * ") substr($0, 3)
        more = lead ? "      " : "    "
        open = 1
        paragraph = 0
        next
      }
      open { sub(/^  /, ""); print more $0 }
      !open {
        print "  * " $0
        more = "    "
        open = 1
        paragraph = 1
        lead = 0
      }
      paragraph && /:$/ { lead = 1 }'
  echo
  echo " -- $maintainer  $(date -R -u ${SOURCE_DATE_EPOCH:+-d @$SOURCE_DATE_EPOCH})"
} | cat -s >"$source/debian/changelog"
grep -q '^  \* ' "$source/debian/changelog" ||
  fail "no section for $version in NEWS.md"
# Debian's machine-readable copyright format, named as dpkg's own copyright
# file names it.
format=$(sed -n '1s/^Format: //p' /usr/share/doc/dpkg/copyright)
[ -n "$format" ] || fail "no Format line in /usr/share/doc/dpkg/copyright"
cat >"$source/debian/copyright" <<EOF
Format: $format
Upstream-Name: bracket-check

Files: *
Copyright: 2026 The bracket-check authors
License: Expat
$(sed -e '1,/^Copyright/d' -e '/./,$!d' -e 's/^$/./' -e 's/^/ /' "$repo/LICENSE")
EOF
cat >"$source/debian/control" <<EOF
Source: bracket-check
Section: utils
Priority: optional
Maintainer: $maintainer
Build-Depends: debhelper-compat (= 13), cmake, libgtest-dev <!nocheck>,
 valgrind <!nocheck>, groff-base <!nocheck>
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: bracket-check
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: tell whether the brackets of an expression are balanced
 bracket-check asks for one algebraic expression, reads it as one line
 from standard input, and tells whether its brackets are balanced and
 properly nested, and if not, why.
EOF
cat >"$source/debian/rules" <<'EOF'
#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all

%:
	dh $@ --buildsystem=cmake

# Without the tests, none of them is built.
override_dh_auto_configure:
	dh_auto_configure -- $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-DBUILD_TESTING=OFF)
EOF
chmod +x "$source/debian/rules"

# The package's own tests, which autopkgtest runs on the installed package:
# what the README shows a user, word for word. A test fails on any output
# to standard error, as the program never writes there.
mkdir -p "$source/debian/tests"
cat >"$source/debian/tests/control" <<'EOF'
Tests: examples refused-line file-loop
Depends: @

# The manual page is where man looks for it.
Test-Command: [ "$(man -w bracket-check)" = /usr/share/man/man1/bracket-check.1.gz ]
Depends: @, man-db
EOF
cat >"$source/debian/tests/examples" <<'EOF'
#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's two examples, each ending with status 0.
set -eu
cd "$AUTOPKGTEST_TMP"
printf '(a+b)*[c-d]\n' | bracket-check >said
printf 'Enter an algebraic expression : Balanced Parentheses\nValid expression\n' |
  cmp - said
printf '([)]\n' | bracket-check >said
printf 'Enter an algebraic expression : Mismatched parentheses are : [ and )\nInvalid expression\n' |
  cmp - said
EOF
cat >"$source/debian/tests/refused-line" <<'EOF'
#!/bin/sh
# SPDX-License-Identifier: MIT
# A line over the limit is refused with status 3 and read through its line
# end, leaving the next line for the next run; the limit holds to the
# byte: a line as long as the limit is checked, one byte more is refused.
set -u
cd "$AUTOPKGTEST_TMP"
printf '%0200d\n(a]\n' 0 >lines
{ bracket-check; echo "status $?"; bracket-check; echo "status $?"; } <lines >said
limit=$(sed -n 's/^.* : Expression too long: the limit is \([1-9][0-9]*\) bytes$/\1/p' said)
[ -n "$limit" ] || { cat said; exit 1; }
printf '%s\n' 'Enter an algebraic expression : Expression too long: the limit is '"$limit"' bytes' \
  'status 3' 'Enter an algebraic expression : Mismatched parentheses are : ( and ]' \
  'Invalid expression' 'status 0' | cmp - said || exit 1
printf "%0${limit}d\n" 0 | bracket-check >said || exit 1
printf 'Enter an algebraic expression : Balanced Parentheses\nValid expression\n' |
  cmp - said || exit 1
printf "%0$((limit + 1))d\n" 0 | bracket-check >said
[ $? = 3 ] || exit 1
EOF
cat >"$source/debian/tests/file-loop" <<'EOF'
#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's loop over a file: one run per line, through a refused line,
# until the input has ended (status 2).
set -eu
cd "$AUTOPKGTEST_TMP"
printf '(a+b)\n%0200d\n{[x]}}\n' 0 >expressions.txt
timeout 60 sh -c 'while bracket-check; [ $? -ne 2 ]; do :; done <expressions.txt' >said
# The limit's number is refused-line's to check.
sed -i 's/the limit is [0-9]* bytes$/the limit is N bytes/' said
printf '%s\n' 'Enter an algebraic expression : Balanced Parentheses' 'Valid expression' \
  'Enter an algebraic expression : Expression too long: the limit is N bytes' \
  'Enter an algebraic expression : Right parentheses are more than left parentheses' \
  'Invalid expression' 'Enter an algebraic expression : No expression entered' |
  cmp - said
EOF
chmod +x "$source/debian/tests/examples" "$source/debian/tests/refused-line" \
  "$source/debian/tests/file-loop"
[ -z "$packaging" ] || exit 0

echo "dpkg-buildflags, hardening=+all:"
(cd "$source" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh) |
  sed -n 's/^export \(CPPFLAGS\|CXXFLAGS\|LDFLAGS\)=/  \1=/p'
log=$work/build.log
if [ -n "$release" ]; then
  (cd "$source" && DEB_BUILD_OPTIONS="nocheck parallel=2" \
    dpkg-buildpackage ${host:+--host-arch "$host"} -b -us -uc \
    -Pnocheck${host:+,cross}) </dev/null >"$log" 2>&1 || {
    tail -n 60 "$log"
    fail "dpkg-buildpackage failed; the end of $log is above"
  }
  made
  date=$(LC_ALL=C date -R -u ${SOURCE_DATE_EPOCH:+-d @$SOURCE_DATE_EPOCH})
  for buildinfo in "$work"/bracket-check_*.buildinfo; do
    grep -q '^Build-Date: ' "$buildinfo" || fail "no Build-Date in $buildinfo"
    sed -i "s/^Build-Date: .*/Build-Date: $date/" "$buildinfo"
  done
  echo "built $(cd "$work" && echo *.deb *.buildinfo)"
  exit
fi
(cd "$source" && DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -b -us -uc) \
  </dev/null >"$log" 2>&1
status=$?
grep -E '^[0-9]+% tests passed|^Total Test time' "$log"
sed -n '/^The following tests did not run:/,/^$/p' "$log"
if [ $status != 0 ]; then
  echo "dpkg-buildpackage failed (status $status); the end of $log:"
  tail -n 60 "$log"
  exit 1
fi
made
grep -q '^100% tests passed' "$log" || fail "no test summary in $log"
if [ -n "${NO_SKIP:-}" ] && grep -q '(Skipped)$' "$log"; then
  fail "NO_SKIP: tests were skipped"
fi
for deb in "$work"/bracket-check_*.deb; do
  echo "built $(basename "$deb")"
done
