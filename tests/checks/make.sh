#!/bin/sh
# SPDX-License-Identifier: MIT
#
# make.sh SOURCE: the Makefile, on a copy of the source tree (all of it but
# its build folders). With the real cmake:
# - CPPFLAGS, CXXFLAGS and LDFLAGS reach the compile and link lines, with
#   build type None unless BUILD_TYPE is given, and leave with them;
# - a build folder whose name holds a blank and a quote builds, installs
#   and is cleaned as any other;
# - install is cmake --install of the build as the sources now are, under
#   prefix (or PREFIX), bindir and mandir, staged under DESTDIR, blanks and
#   all, and names a bindir that is not on PATH; uninstall removes what the
#   last install put, and nothing else: not a path added to the list by
#   hand, not a file that another install put in its place, not a file it
#   cannot remove (the list is kept for a second try); after cmake
#   --install, whose list has no last line end, it removes both files;
# - a configure inside the source tree is refused, however it is named,
#   and leaves the committed Makefile as it was;
# - after the checkout is moved, make builds again;
# - make clean removes the folders that make's targets make, and a link
#   of that name, never what it points to; a BUILD of any other name, even
#   the sources' own folder or one of a user's files, loses what CMake
#   built there and nothing else; no file of the tree is lost;
# With stand-ins for cmake and ctest:
# - make -n of every target runs nothing and changes no file;
# - every target with a folder of its own is configured by its preset,
#   with the user's flags and afresh where the folder was made elsewhere,
#   in the order given under -j3, which reaches each build as --parallel
#   3; only make's own flags set the jobs; make test tests the folder that
#   BUILD names; a fresh-machine check's release is a plain name, not a
#   path.
# Nothing of the caller's make reaches these runs (a packager's MAKEFLAGS,
# DESTDIR or flags): each is given only what it is meant to have.
set -u
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES MAKEOVERRIDES GNUMAKEFLAGS \
  BUILD BUILD_TYPE PREFIX prefix exec_prefix bindir datarootdir mandir \
  DESTDIR CPPFLAGS CXXFLAGS LDFLAGS DEB_BUILD_ARCH DEB_HOST_ARCH \
  CMAKE_GENERATOR CMAKE_BUILD_PARALLEL_LEVEL BRACKET_CHECK_WERROR \
  BRACKET_CHECK_NO_SKIP
source=$1
for tool in make cmake c++ readelf; do
  command -v $tool >/dev/null || {
    echo "skipped: no $tool"
    exit 77
  }
done
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# logged WHAT COMMAND...: the command, its output in a log, and the log's
# end should it fail.
logged() {
  what=$1
  shift
  "$@" >"$tmp/log" 2>&1 || fail "$what: $(tail -n 5 "$tmp/log")"
}

# The tree, less this check's own folder where it lies within (in a build
# folder of another name, as a package build's). Its needs are judged by
# the suite that runs this, so tools/needs.sh does nothing here.
tree="$tmp/the tree"
case $tmp in
"$source"/*) own="--exclude=./${tmp#"$source"/}" ;;
*) own= ;;
esac
mkdir "$tree" && (cd "$source" && tar -c -f - --exclude=./.git --exclude=./build \
  --exclude='./build-*' --exclude='./obj-*' ${own:+"$own"} .) | (cd "$tree" && tar -x -f -) || exit 1
cd "$tree" && echo 'exit 0' >tools/needs.sh || exit 1

# The build folder, named as a user may name one.
out="bob's out dir"
compiled() { grep '"command".*/bracket-check\.dir/src/console_driver' "$out/compile_commands.json"; }
linked() { readelf -d "$out/bracket-check"; }
CPPFLAGS=-DFROM_CPPFLAGS CXXFLAGS='-O1 -DFROM_CXXFLAGS' LDFLAGS=-Wl,-z,now \
  logged "make with flags" make BUILD="$out"
cmake -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$out" >/dev/null
case $(compiled) in
*" -DFROM_CPPFLAGS -O1 -DFROM_CXXFLAGS "*) ;;
*) fail "not compiled with the user's flags: $(compiled)" ;;
esac
case $(compiled) in *-O3*) fail "compiled with -O3 for build type None: $(compiled)" ;; esac
linked | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "LDFLAGS=-Wl,-z,now did not reach the linker"
CXXFLAGS=-O1 logged "make BUILD_TYPE=Debug" make BUILD="$out" BUILD_TYPE=Debug
case $(compiled) in *" -g "*) ;; *) fail "BUILD_TYPE=Debug: not compiled with -g: $(compiled)" ;; esac
case $(compiled) in *" -O1 "*) ;; *) fail "BUILD_TYPE=Debug: not compiled with CXXFLAGS: $(compiled)" ;; esac
linked | grep -q 'BIND_NOW\|FLAGS.*NOW' && fail "LDFLAGS stayed when they were no longer given"

# make install puts what cmake --install puts, where prefix, bindir and
# mandir say; make uninstall takes it away.
logged "make" make BUILD="$out"
cmake --install "$out" --prefix "$tmp/by cmake" >/dev/null
expected=$(cd "$tmp/by cmake" && find . -type f | sort)
dest="$tmp/dest dir"
for variable in prefix PREFIX; do
  logged "make install $variable=" make install BUILD="$out" "$variable=/my app" DESTDIR="$dest"
  [ "$(cd "$dest/my app" && find . -type f | sort)" = "$expected" ] ||
    fail "make install $variable= put $(cd "$dest" && find . -type f), not $expected"
  cmp -s "$out/bracket-check" "$dest/my app/bin/bracket-check" ||
    fail "make install $variable= installed another program than the one built"
  logged "make uninstall $variable=" make uninstall BUILD="$out" DESTDIR="$dest"
  [ -z "$(find "$dest" -type f)" ] || fail "$variable: make uninstall left $(find "$dest" -type f)"
done
logged "make install bindir= mandir=" make install \
  BUILD="$out" prefix=/usr bindir=/usr/games mandir=/usr/man DESTDIR="$dest"
for file in usr/games/bracket-check usr/man/man1/bracket-check.1; do
  [ -f "$dest/$file" ] || fail "make install bindir= mandir= did not install $file"
done
logged "make uninstall, after bindir= mandir=" make uninstall BUILD="$out" DESTDIR="$dest"
[ -z "$(find "$dest" -type f)" ] || fail "make uninstall left $(find "$dest" -type f)"
# The install of the sources as they are now, not of an older build.
echo '// changed' >>src/console_driver.cpp && make install BUILD="$out" prefix="$tmp/home/.local" >"$tmp/log" 2>&1 ||
  fail "make install prefix=: $(tail -n 5 "$tmp/log")"
cmp -s "$out/bracket-check" "$tmp/home/.local/bin/bracket-check" && [ src/console_driver.cpp -ot "$out/bracket-check" ] ||
  fail "make install installed a build older than the sources"
grep -q -x -F "$tmp/home/.local/bin is not on your PATH, so bracket-check alone is not found yet: see README.md, Install" \
  "$tmp/log" || fail "make install into a folder not on PATH did not say so: $(cat "$tmp/log")"
# What the list names beside that install: a path added by hand, and a
# program of that name that another install put in place of this one's;
# neither is removed, and each is named.
manifest=$out/install_manifest.txt
mkdir -p "$tmp/home/notes" "$tmp/other/bin" && echo mine >"$tmp/home/notes/todo.txt" &&
  echo "another program" >"$tmp/other/bin/bracket-check" &&
  printf '\n%s\n%s' "$tmp/home/notes/todo.txt" "$tmp/other/bin/bracket-check" >>"$manifest" || exit 1
logged "make uninstall, a list edited by hand" make uninstall BUILD="$out"
[ -z "$(find "$tmp/home/.local" -type f)" ] || fail "make uninstall left $(find "$tmp/home/.local" -type f)"
for file in "$tmp/home/notes/todo.txt" "$tmp/other/bin/bracket-check"; do
  [ -f "$file" ] || fail "make uninstall removed $file, which no install of this build put"
  grep -q -F "kept $file" "$tmp/log" || fail "make uninstall kept $file without a word: $(cat "$tmp/log")"
done
logged "make uninstall, nothing installed" make uninstall BUILD="$out"
grep -q 'nothing to remove' "$tmp/log" || fail "make uninstall with nothing installed said: $(cat "$tmp/log")"
# After cmake --install, as packagers install, whose list's last line has
# no line end, both files go.
cmake --install "$out" --prefix "$tmp/packaged" >/dev/null
logged "make uninstall after cmake --install" make uninstall BUILD="$out"
[ -z "$(find "$tmp/packaged" -type f)" ] || fail "make uninstall after cmake --install left $(find "$tmp/packaged" -type f)"
# A file it cannot remove (another user's, as after sudo make install:
# here rm fails) fails it, and the list stays for another try.
logged "make install prefix=" make install BUILD="$out" prefix="$tmp/locked"
mkdir "$tmp/no-rm" && printf '#!/bin/sh\necho "rm: cannot remove: Permission denied" >&2\nexit 1\n' >"$tmp/no-rm/rm" &&
  chmod +x "$tmp/no-rm/rm" || exit 1
PATH="$tmp/no-rm:$PATH" make uninstall BUILD="$out" >"$tmp/log" 2>&1 &&
  fail "make uninstall passed where it could not remove the program: $(cat "$tmp/log")"
[ -f "$manifest" ] && [ -f "$tmp/locked/bin/bracket-check" ] ||
  fail "make uninstall dropped the list of what it could not remove"
logged "make uninstall" make uninstall BUILD="$out"
[ -z "$(find "$tmp/locked" -type f)" ] || fail "make uninstall left $(find "$tmp/locked" -type f)"

# A configure in the source tree is refused, however the folder is named,
# and the Makefile survives it.
ln -s "$tree" "$tmp/link"
for spelling in . "$tmp/link"; do
  cmake -S "$spelling" -B . >"$tmp/log" 2>&1 && fail "cmake -S $spelling -B . was not refused"
  grep -q '^ *cmake --preset default' "$tmp/log" || fail "the refusal does not say how to configure"
  cmp -s Makefile "$source/Makefile" || fail "an in-source configure changed the Makefile"
  rm -rf CMakeCache.txt CMakeFiles
done

# A moved checkout: make configures the build folder afresh.
cd "$tmp" && mv "the tree" "moved tree" && cd "moved tree" || exit 1
logged "make after a move" make BUILD="$out"
cd "$tmp" && mv "moved tree" "the tree" && cd "$tree" || exit 1

# make clean: the folders that make's targets make go, and a link of such
# a name, never what it points to; any other folder stays; a BUILD of
# another name, the sources' own folder or a user's, loses what CMake
# built there and nothing else. Not a file of the tree is lost.
files() {
  find . \( -path './build*' -o -path "./$out" -o -path ./kept \) -prune -o -type f -print | sort
}
files >"$tmp/committed"
logged "make BUILD=src" make BUILD=src
logged "make BUILD=kept" make BUILD=kept
echo mine >kept/notes.txt || exit 1
[ -x src/bracket-check ] || fail "make BUILD=src built no program in src"
mkdir -p build build-lint build-release build-fresh "build-old src" "$tmp/precious" &&
  touch build/x build-lint/x build-release/x build-fresh/x "build-old src/keep" "$tmp/precious/keep" &&
  ln -s "$tmp/precious" build-windows || exit 1
for build in src kept "$out"; do
  logged "make clean BUILD='$build'" make clean BUILD="$build"
done
for gone in build build-lint build-release build-fresh build-windows; do
  [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "make clean left $gone"
done
[ -e "build-old src/keep" ] || fail "make clean removed build-old src, which no target of make makes"
[ -e "$tmp/precious/keep" ] || fail "make clean removed what a link points to"
[ ! -e src/bracket-check ] && [ ! -e kept/bracket-check ] && [ ! -e "$out/bracket-check" ] ||
  fail "make clean BUILD= left the program that CMake built there"
[ -e kept/notes.txt ] || fail "make clean BUILD=kept removed a user's file in it"
files >"$tmp/now"
lost=$(comm -23 "$tmp/committed" "$tmp/now")
[ -z "$lost" ] && [ -s "$tmp/committed" ] || fail "make clean removed files of the tree: $lost"
rm -rf "build-old src"

# Stand-ins: cmake logs its arguments, a line each; ctest logs its
# arguments.
mkdir "$tmp/bin"
printf '#!/bin/sh\n{ echo call; printf "%%s\\n" "$@"; } >>"%s/calls"\n' "$tmp" >"$tmp/bin/cmake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/ctest"\n' "$tmp" >"$tmp/bin/ctest"
chmod +x "$tmp/bin/cmake" "$tmp/bin/ctest"

# make -n runs nothing: a release already made, or a build folder, stays
# as it was.
mkdir -p build-release && echo made >build-release/SHA256SUMS || exit 1
before=$(find . -exec ls -ld --time-style=+%s.%N {} + | sort)
PATH="$tmp/bin:$PATH" logged "make -n, every target" make -n -j3 all run test \
  install uninstall test-sanitize lint format fuzz bench cross-i686 test-windows test-debian \
  dist distcheck release test-release test-reproducible clean
[ ! -e "$tmp/calls" ] && [ ! -e "$tmp/ctest" ] &&
  [ "$(find . -exec ls -ld --time-style=+%s.%N {} + | sort)" = "$before" ] ||
  fail "make -n ran: $(tr '\n' ' ' <"$tmp/calls" 2>/dev/null)"
rm -rf build-release
# Only make's own flags set the jobs, not a variable's value that says -j.
make -n all 'NOTE=see -j9' >"$tmp/log" 2>&1
grep -q -e '--parallel' "$tmp/log" && fail "make all NOTE='see -j9' builds with: $(grep -e '--parallel' "$tmp/log")"
make -n -j2 all 'NOTE=see -j9' >"$tmp/log" 2>&1
grep -q -e '--parallel 2 ' "$tmp/log" || fail "make -j2 all NOTE='see -j9' builds with: $(grep -e '--build' "$tmp/log")"

presets="sanitize lint fuzz windows bench i686 windows-tests"
for preset in $presets; do
  mkdir "build-$preset" &&
    echo "CMAKE_CACHEFILE_DIR:INTERNAL=$tmp/gone/build-$preset" >"build-$preset/CMakeCache.txt"
done
PATH="$tmp/bin:$PATH" logged "the targets with folders" make -j3 CXXFLAGS=-DFROM_CXXFLAGS \
  test-sanitize lint fuzz bench cross-i686 test-windows
order=$(sed -n '/^--preset$/{n;p;}' "$tmp/calls" | tr '\n' ' ')
[ "$order" = "$presets " ] || fail "make -j3 configured, in order: $order"
for preset in $presets; do
  call=$(awk -v preset="$preset" '/^call$/ { on = 0 }
    last == "--preset" && $0 == preset { on = 1 } on { print } { last = $0 }' "$tmp/calls")
  for word in "-DCMAKE_CXX_FLAGS= -DFROM_CXXFLAGS" -DCMAKE_BUILD_TYPE=None --fresh; do
    printf '%s\n' "$call" | grep -q -x -F -e "$word" || fail "make $preset: configured without $word"
  done
done
awk '/^call$/ { if (build && !parallel) bad = 1; build = parallel = 0 }
  $0 == "--build" { build = 1 } last == "--parallel" && $0 == "3" { parallel = 1 } { last = $0 }
  END { exit bad || (build && !parallel) }' "$tmp/calls" || fail "make -j3 did not build with --parallel 3"
rm -f "$tmp/ctest"
PATH="$tmp/bin:$PATH" logged "make test BUILD=" make test BUILD="$out"
[ "$(sed -n '/^--test-dir$/{n;p;}' "$tmp/ctest" 2>/dev/null)" = "$out" ] ||
  fail "make test BUILD='$out' ran ctest $(cat "$tmp/ctest" 2>/dev/null)"
# A fresh-machine check's release is a plain name: a path is refused, and
# nothing of it deleted.
mkdir victim && touch victim/keep
PATH="$tmp/bin:$PATH" make test-fresh RELEASE=../victim >"$tmp/log" 2>&1 &&
  fail "make test-fresh RELEASE=../victim went on"
grep -q 'RELEASE is the name of a Debian release' "$tmp/log" && [ -e victim/keep ] ||
  fail "make test-fresh RELEASE=../victim: $(cat "$tmp/log")"

[ $failed = 0 ] && echo "make: flags, install and uninstall, in-source and moved builds," \
  "clean, every target's flags, order and jobs as they should be"
exit $failed
