#!/bin/sh
# SPDX-License-Identifier: MIT
#
# make.sh SOURCE: the Makefile, on a copy of the source tree (all of it but
# its build folders). With the real cmake:
# - CPPFLAGS, CXXFLAGS and LDFLAGS reach the compile and link lines, with
#   build type None unless BUILD_TYPE is given, and leave with them;
# - a build folder whose name holds a blank and a quote builds, runs,
#   installs and is cleaned as any other;
# - install puts the files that cmake --install puts, under prefix (or
#   PREFIX), bindir and mandir, staged under DESTDIR, blanks and all: the
#   build already made, with no cmake and no compiler; uninstall takes
#   them away, and after an install under a home, a plain uninstall finds
#   and removes it there, saying what it removed;
# - a configure inside the source tree is refused, however it is named,
#   and leaves the committed Makefile as it was;
# - after the checkout is moved, make builds again and make clean removes
#   the old build folder; make clean removes the build folders of this
#   project and nothing else, whatever BUILD names and whatever the names
#   of the folders it finds hold (a blank, *, a quote, a line end, a
#   leading -), naming what it keeps, and a running fresh-machine check
#   keeps its; a link is removed, never followed, and what a package build
#   leaves is removed; not a file of the tree is lost;
# - as a user who cannot write the checkout, make says so before anything
#   else, and make clean names another user's build folder and keeps it;
# - only make's own flags set the jobs, not a variable's value;
# With stand-ins for cmake and ctest:
# - make -n of every target runs nothing and changes no file;
# - every target with a folder of its own is configured by its preset,
#   with the user's flags and afresh where the folder was made elsewhere,
#   in the order given under -j3, which reaches each build as --parallel
#   3; make test tests the folder that BUILD names;
# - a fresh-machine check's release is a plain name, not a path;
# - a CMake older than CMakeLists.txt takes is named, and not used;
# - under a Debian package build nothing is installed, what is missing is
#   named; as root elsewhere, apt-get installs it.
# Nothing of the caller's make reaches these runs (a packager's MAKEFLAGS,
# DESTDIR or flags): each is given only what it is meant to have.
set -u
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES MAKEOVERRIDES GNUMAKEFLAGS \
  BUILD BUILD_TYPE PREFIX prefix exec_prefix bindir datarootdir mandir \
  man1dir DESTDIR CPPFLAGS CXXFLAGS LDFLAGS DEB_BUILD_ARCH DEB_HOST_ARCH \
  CMAKE_GENERATOR CMAKE_BUILD_PARALLEL_LEVEL BRACKET_CHECK_WERROR \
  BRACKET_CHECK_NO_SKIP
source=$1
for tool in make cmake c++ readelf flock; do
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
# folder of another name, as a package build's).
tree="$tmp/the tree"
case $tmp in
"$source"/*) own="--exclude=./${tmp#"$source"/}" ;;
*) own= ;;
esac
mkdir "$tree" && (cd "$source" && tar -c -f - --exclude=./.git --exclude=./build \
  --exclude='./build-*' --exclude='./obj-*' ${own:+"$own"} .) | (cd "$tree" && tar -x -f -) || exit 1
cd "$tree" || exit 1

# A PATH with make, sh and the tools of install and uninstall, but no
# cmake and no compiler.
mkdir "$tmp/bare"
for tool in make sh test mkdir install rm grep sed env awk mv cp cat mktemp; do
  ln -s "$(command -v $tool)" "$tmp/bare/$tool"
done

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

# make install installs that build, with no cmake and no compiler, where
# prefix, bindir and mandir say; make uninstall takes it away.
cmake --install "$out" --prefix "$tmp/by cmake" >/dev/null
expected=$(cd "$tmp/by cmake" && find . -type f | sort)
dest="$tmp/dest dir"
for variable in prefix PREFIX; do
  logged "make install $variable=" env PATH="$tmp/bare" \
    make install BUILD="$out" "$variable=/my app" DESTDIR="$dest"
  [ "$(cd "$dest/my app" && find . -type f | sort)" = "$expected" ] ||
    fail "make install $variable= put $(cd "$dest" && find . -type f), not $expected"
  cmp -s "$out/bracket-check" "$dest/my app/bin/bracket-check" ||
    fail "make install $variable= installed another program than the one built"
  logged "make uninstall $variable=" env PATH="$tmp/bare" \
    make uninstall BUILD="$out" "$variable=/my app" DESTDIR="$dest"
  [ -z "$(find "$dest" -type f)" ] || fail "$variable: make uninstall left $(find "$dest" -type f)"
done
logged "make install bindir= mandir=" env PATH="$tmp/bare" make install \
  BUILD="$out" prefix=/usr bindir=/usr/games mandir=/usr/man DESTDIR="$dest"
for file in usr/games/bracket-check usr/man/man1/bracket-check.1; do
  [ -f "$dest/$file" ] || fail "make install bindir= mandir= did not install $file"
done
# Installed under a home, it is found there by a plain make uninstall,
# which says what it removed, and touches nothing where the default prefix
# is (here a folder of the check's own, as PREFIX in the environment sets
# the default).
home="$tmp/home dir/.local"
mkdir -p "$tmp/usr local/bin" && echo "another program" >"$tmp/usr local/bin/other" || exit 1
env PATH="$tmp/bare" make install BUILD="$out" prefix="$home" >"$tmp/log" 2>&1 ||
  fail "make install prefix=: $(tail -n 5 "$tmp/log")"
grep -q -x -F "$home/bin is not on your PATH, so \`bracket-check\` alone is not found there yet: see README.md, Install" \
  "$tmp/log" || fail "make install into a folder not on PATH did not say so: $(cat "$tmp/log")"
env PATH="$tmp/bare" PREFIX="$tmp/usr local" make uninstall BUILD="$out" >"$tmp/log" 2>&1 ||
  fail "make uninstall after a home install: $(tail -n 5 "$tmp/log")"
[ -z "$(find "$tmp/home dir" -type f)" ] || fail "make uninstall left $(find "$tmp/home dir" -type f)"
for file in "$home/bin/bracket-check" "$home/share/man/man1/bracket-check.1"; do
  grep -q -x -F "removed $file" "$tmp/log" || fail "make uninstall did not say that it removed $file: $(cat "$tmp/log")"
done
[ -f "$tmp/usr local/bin/other" ] || fail "make uninstall removed another program"
env PATH="$tmp/bare" PREFIX="$tmp/usr local" make uninstall BUILD="$out" >"$tmp/log" 2>&1 &&
  grep -q "^bracket-check is not installed in $tmp/usr local/bin, nor anywhere this build installed it" "$tmp/log" ||
  fail "make uninstall with nothing installed: $(cat "$tmp/log")"

# A configure in the source tree is refused, however the folder is named,
# and the Makefile survives it.
ln -s "$tree" "$tmp/link"
for spelling in . "$tmp/link"; do
  cmake -S "$spelling" -B . >"$tmp/log" 2>&1 && fail "cmake -S $spelling -B . was not refused"
  grep -q '^ *cmake --preset default' "$tmp/log" || fail "the refusal does not say how to configure"
  cmp -s Makefile "$source/Makefile" || fail "an in-source configure changed the Makefile"
  rm -rf CMakeCache.txt CMakeFiles
done

# A moved checkout: make configures the old folder afresh, and make clean
# removes it.
cd "$tmp" && mv "the tree" "moved tree" && cd "moved tree" || exit 1
logged "make after a move" make BUILD="$out"
cd "$tmp" && mv "moved tree" "the tree" && cd "$tree" || exit 1
logged "make clean after a move" make clean BUILD="$out"
[ ! -e "$out" ] || fail "make clean after a move left '$out'"

# make clean: BUILD and the CMake folders of this project, whatever their
# names hold, are this tree's and go; "out", "notes", a CMake folder of
# another project, and folders named as build folders are but that are
# none (which a name split at its blanks would have turned into src, docs,
# tests and every file) stay, each named. Not a file of the tree is lost.
logged "make BUILD='$out'" make BUILD="$out"
# The tree's own files, which no make clean may touch.
files() {
  find . \( -path './build*' -o -path './obj-*' -o -path "./$out" -o -path ./out -o -path ./notes \
    -o -path ./other -o -path ./-dashed \) -prune -o -type f -print | sort
}
committed=$(files)
newline='
'
ours="build-x|build-a b|build-x *|build-'q|build-new${newline}line|obj-x docs tests"
theirs="build-old src|obj-x docs tests notes|build-x * kept|build-' kept"
# each LIST FUNCTION: the function on each name of the |-separated list,
# which is only a name.
each() {
  set -f
  saved=$IFS
  IFS='|'
  for name in $1; do
    IFS=$saved
    $2 "$name"
  done
  IFS=$saved
  set +f
}
ours_made() { mkdir "$1" && echo "CMAKE_PROJECT_NAME:STATIC=bracket-check" >"$1/CMakeCache.txt" || exit 1; }
theirs_made() { mkdir "$1" && touch "$1/keep" || exit 1; }
gone() { [ ! -e "$1" ] || fail "make clean left '$1', a build folder of this project"; }
kept() {
  [ -e "$1/keep" ] || fail "make clean removed '$1', no build folder"
  grep -q -x -F "make clean: kept '$(printf '%s' "$1" | sed "s/'/'\\\\''/g")': it is no build folder of bracket-check" \
    "$tmp/log" || fail "make clean kept '$1' without a word: $(cat "$tmp/log")"
}
mkdir out notes other ./-dashed && touch out/keep notes/keep &&
  echo "CMAKE_PROJECT_NAME:STATIC=another" >other/CMakeCache.txt &&
  echo "CMAKE_PROJECT_NAME:STATIC=bracket-check" >./-dashed/CMakeCache.txt || exit 1
each "$ours" ours_made
each "$theirs" theirs_made
for build in "$out" notes other out "$tmp/elsewhere" -dashed; do
  logged "make clean BUILD='$build'" make clean BUILD="$build"
done
make clean >"$tmp/log" 2>&1 || fail "make clean: $(cat "$tmp/log")"
[ ! -e "$out" ] && [ ! -e ./-dashed ] || fail "make clean left '$out' or -dashed"
each "$ours" gone
each "$theirs" kept
for kept in out/keep notes/keep other/CMakeCache.txt; do
  [ -e "$kept" ] || fail "make clean removed $kept"
done
[ "$(files)" = "$committed" ] && [ -n "$committed" ] || fail "make clean removed a file of the tree"
remove() { rm -rf "./$1"; }
each "$theirs" remove
# A link is removed, never followed, whether make clean finds it or BUILD
# names it (with a slash at its end); what a package build leaves here is
# removed too.
mkdir "$tmp/precious" "$tmp/precious too" && touch "$tmp/precious/keep" "$tmp/precious too/keep" &&
  echo "CMAKE_PROJECT_NAME:STATIC=bracket-check" >"$tmp/precious too/CMakeCache.txt" &&
  ln -s "$tmp/precious" build-mine && ln -s "$tmp/precious too" "linked build" &&
  mkdir -p obj-x86_64-linux-gnu debian/.debhelper debian/bracket-check/usr/bin &&
  echo "CMAKE_PROJECT_NAME:STATIC=bracket-check" >obj-x86_64-linux-gnu/CMakeCache.txt &&
  touch debian/files debian/bracket-check.substvars debian/debhelper-build-stamp || exit 1
logged "make clean, links and a package build" make clean BUILD="linked build/"
[ -e "$tmp/precious/keep" ] && [ -e "$tmp/precious too/keep" ] ||
  fail "make clean deleted what a link points to, outside the tree"
for left in build-mine "linked build" obj-x86_64-linux-gnu debian/.debhelper debian/bracket-check \
  debian/files debian/bracket-check.substvars debian/debhelper-build-stamp; do
  [ ! -e "$left" ] && [ ! -L "$left" ] || fail "make clean left $left"
done
[ -f debian/control ] && [ -f debian/rules ] || fail "make clean removed the committed debian/"
mkdir build-fresh && touch build-fresh/lock &&
  logged "make clean, a check running" flock build-fresh/lock make clean
[ -e build-fresh ] || fail "make clean removed the folder of a running check"
logged "make clean, no check running" make clean
[ ! -e build-fresh ] || fail "make clean left build-fresh"

# As a user who cannot write the checkout (root's, here, as nobody; or the
# user's own, made read-only), make says so before anything else, with
# what to do; and as nobody, make clean names root's build folder and
# keeps it. Nobody's copy, of what make reads first, is in /tmp, which
# anyone can reach, as the check's own folder may not be (under /root).
if [ "$(id -u)" = 0 ]; then
  as_other="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
  $as_other true 2>/dev/null || as_other=
  unwritable=$(mktemp -d /tmp/bracket-check-unwritable.XXXXXX) || exit 1
  cp -R Makefile tools "$unwritable/" && chmod -R a+rX "$unwritable" || exit 1
else
  as_other=env
  unwritable=$tree
  chmod a-w "$tree" || exit 1
fi
if [ -n "$as_other" ]; then
  (cd "$unwritable" && $as_other env HOME=/nonexistent TMPDIR=/tmp make) >"$tmp/log" 2>&1 &&
    fail "make went on in a checkout it cannot write"
  grep -q "^make: 'build' cannot be made: $unwritable is [^ ]*'s, and you cannot write it\. Build in a copy of your own (cp -R '$unwritable'" \
    "$tmp/log" && [ "$(wc -l <"$tmp/log")" = 2 ] || fail "make in a checkout it cannot write said: $(cat "$tmp/log")"
  if [ "$as_other" != env ]; then
    mkdir "$unwritable/build" && echo "CMAKE_PROJECT_NAME:STATIC=bracket-check" >"$unwritable/build/CMakeCache.txt" || exit 1
    (cd "$unwritable" && $as_other env TMPDIR=/tmp make clean) >"$tmp/log" 2>&1 && fail "make clean of root's folder, as nobody, passed"
    grep -q -x -F "make clean: 'build' is root's, not yours, so it is kept: remove it as its owner (sudo rm -rf 'build')" \
      "$tmp/log" && [ -e "$unwritable/build/CMakeCache.txt" ] || fail "make clean of root's folder, as nobody: $(cat "$tmp/log")"
  fi
fi
chmod u+w "$tree" || exit 1
[ "$unwritable" = "$tree" ] || rm -rf "$unwritable"

# Stand-ins: cmake logs its arguments, a line each, but gives its version
# as the real one does; ctest logs its arguments; tools/needs.sh, in this
# copy, does nothing.
mkdir "$tmp/bin"
printf '#!/bin/sh\n[ "$1" != --version ] || exec "%s" --version\n{ echo call; printf "%%s\\n" "$@"; } >>"%s/calls"\n' \
  "$(command -v cmake)" "$tmp" >"$tmp/bin/cmake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/ctest"\n' "$tmp" >"$tmp/bin/ctest"
chmod +x "$tmp/bin/cmake" "$tmp/bin/ctest"
cp tools/needs.sh "$tmp/" && echo 'exit 0' >tools/needs.sh || exit 1

# make -n runs nothing: a release already made, or a build folder, stays
# as it was.
mkdir -p build-release && echo made >build-release/SHA256SUMS || exit 1
before=$(find . -exec ls -ld --time-style=+%s.%N {} + | sort)
PATH="$tmp/bin:$PATH" logged "make -n, every target" make -n -j3 all run test \
  install test-sanitize lint format fuzz bench cross-i686 test-windows test-debian \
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
mkdir -p build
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

cp "$tmp/needs.sh" tools/needs.sh || exit 1

# A CMake older than CMakeLists.txt takes is named before it is used.
mkdir "$tmp/old"
printf '#!/bin/sh\necho "cmake version 3.22.1"\n' >"$tmp/old/cmake"
chmod +x "$tmp/old/cmake"
PATH="$tmp/old:$PATH" make >"$tmp/log" 2>&1 && fail "make went on with CMake 3.22.1"
grep -q '^CMake [0-9.]* or later is needed; this is CMake 3\.22\.1\.' "$tmp/log" ||
  fail "make with CMake 3.22.1 did not name the version needed: $(tail -n 3 "$tmp/log")"

# Under a Debian package build, a missing cmake is named and nothing is
# installed; as root elsewhere, apt-get is asked for it. Here root is a
# stand-in's answer, apt-get a stand-in that logs, and the PATH has no
# cmake.
cp -P "$tmp/bare/"* "$tmp/bin/"
rm -f "$tmp/bin/cmake"
ln -s "$(command -v c++)" "$tmp/bin/c++"
printf '#!/bin/sh\necho 0\n' >"$tmp/bin/id"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt"\n[ "$1" = update ]\n' "$tmp" >"$tmp/bin/apt-get"
chmod +x "$tmp/bin/id" "$tmp/bin/apt-get"
PATH="$tmp/bin" DEB_BUILD_ARCH=amd64 make >"$tmp/log" 2>&1 && fail "make under a package build went on without cmake"
grep -q '^Missing: cmake\. A package build installs nothing' "$tmp/log" ||
  fail "make under a package build said: $(cat "$tmp/log")"
[ ! -e "$tmp/apt" ] || fail "make under a package build ran $(cat "$tmp/apt")"
PATH="$tmp/bin" make >"$tmp/log" 2>&1
grep -q '^apt-get install .* cmake' "$tmp/apt" 2>/dev/null || fail "make as root did not install cmake: $(cat "$tmp/log")"

[ $failed = 0 ] && echo "make: flags, install and uninstall, in-source and moved builds," \
  "clean, every target's flags, order and jobs, and package builds as they should be"
exit $failed
