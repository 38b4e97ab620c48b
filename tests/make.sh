#!/bin/sh
# SPDX-License-Identifier: MIT
#
# make.sh SOURCE: the Makefile, on a copy of the source tree.
#
# - CPPFLAGS, CXXFLAGS and LDFLAGS reach the compiler and the linker, and
#   BUILD_TYPE=None adds no optimisation of CMake's own;
# - BUILD, prefix (or PREFIX) and DESTDIR may hold blanks, and make
#   uninstall removes what make install put there;
# - a configure inside the source tree is refused, and leaves the
#   committed Makefile as it was;
# - after the checkout is moved, make builds again and make clean removes
#   the old build folder;
# - make clean removes the build folders of this project, and nothing
#   else, whatever BUILD names;
# - any targets with any -j run one after another, in order, and each
#   build runs as many jobs as make's own -j says, or one per core,
#   whatever the variables given to make hold;
# - under a Debian package build nothing is installed: what is missing is
#   named; as root elsewhere, apt-get installs it.
#
# The first five are proven with the real cmake; the rest with stand-ins.
# Nothing of the caller's make reaches these runs (a packager's MAKEFLAGS,
# DESTDIR or flags): each is given only what it is meant to have.
set -u
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES MAKEOVERRIDES GNUMAKEFLAGS \
  BUILD BUILD_TYPE CMAKE_FLAGS PREFIX prefix DESTDIR CPPFLAGS CXXFLAGS \
  LDFLAGS NO_SKIP JOBS DEB_BUILD_ARCH DEB_HOST_ARCH CMAKE_GENERATOR
source=$1
# What the targets used here need, so that none of them installs anything.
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
# logged WHAT COMMAND...: runs the command with its output in a log, and
# fails with the log's end if it fails.
logged() {
  what=$1
  shift
  "$@" >"$tmp/log" 2>&1 || fail "$what: $(tail -n 5 "$tmp/log")"
}

tree="$tmp/the tree"
mkdir "$tree" &&
  (cd "$source" && tar -c -f - CMakeLists.txt Makefile src docs tests fuzz bench) |
  (cd "$tree" && tar -x -f -) || exit 1
cd "$tree" || exit 1

# The flags of the environment, a build type that adds nothing, and blanks
# in BUILD, with the real cmake.
CPPFLAGS=-DFROM_CPPFLAGS CXXFLAGS='-O1 -DFROM_CXXFLAGS' LDFLAGS=-Wl,-z,now \
  logged "make with flags" make BUILD="out dir" BUILD_TYPE=None \
  CMAKE_FLAGS='-DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON'
[ -x "out dir/bracket-check" ] || fail "no out dir/bracket-check"
compile=$(grep '"command"' "out dir/compile_commands.json" | grep console_driver)
for flag in -DFROM_CPPFLAGS -O1 -DFROM_CXXFLAGS; do
  case $compile in *" $flag "*) ;; *) fail "not compiled with $flag: $compile" ;; esac
done
case $compile in *-O3*) fail "compiled with -O3 for build type None: $compile" ;; esac
readelf -d "out dir/bracket-check" | grep -q 'BIND_NOW\|FLAGS.*NOW' ||
  fail "LDFLAGS=-Wl,-z,now did not reach the linker"

# make install and make uninstall, under prefix and under PREFIX.
for variable in prefix PREFIX; do
  dest="$tmp/dest dir"
  logged "make install $variable=" \
    make install BUILD="out dir" "$variable=/my app" DESTDIR="$dest"
  for file in bin/bracket-check share/man/man1/bracket-check.1; do
    [ -f "$dest/my app/$file" ] || fail "$variable: not installed: $dest/my app/$file"
  done
  logged "make uninstall $variable=" \
    make uninstall BUILD="out dir" "$variable=/my app" DESTDIR="$dest"
  left=$(find "$dest" -type f)
  [ -z "$left" ] || fail "$variable: make uninstall left $left"
done

# A configure in the source tree is refused, and the Makefile survives it.
if cmake -S . -B . >"$tmp/log" 2>&1; then
  fail "cmake -S . -B . was not refused"
fi
grep -q '^ *cmake -S \. -B build' "$tmp/log" ||
  fail "the refusal does not say how to configure: $(tail -n 5 "$tmp/log")"
cmp -s Makefile "$source/Makefile" || fail "an in-source configure changed the Makefile"
rm -rf CMakeCache.txt CMakeFiles

# A moved checkout: make configures the old build folder afresh, and make
# clean removes it, saying nothing of it.
cd "$tmp" && mv "the tree" "moved tree" && cd "moved tree" || exit 1
logged "make after a move" make BUILD="out dir" CMAKE_FLAGS=-DBUILD_TESTING=OFF
cd "$tmp" && mv "moved tree" "the tree" && cd "$tree" || exit 1
make clean BUILD="out dir" >"$tmp/log" 2>&1 || fail "make clean after a move"
grep -q '^left' "$tmp/log" && fail "make clean after a move: $(cat "$tmp/log")"
[ ! -e "out dir" ] || fail "make clean after a move left 'out dir'"

# make clean: "out dir" is this tree's; "out", "dir", "notes" and a CMake
# folder of another tree are not, and stay.
logged "make BUILD='out dir'" make BUILD="out dir" CMAKE_FLAGS=-DBUILD_TESTING=OFF
mkdir out dir notes other "$tmp/elsewhere" &&
  touch out/keep dir/keep notes/keep &&
  echo "CMAKE_HOME_DIRECTORY:INTERNAL=$tmp/elsewhere" >other/CMakeCache.txt &&
  ln -s "$tmp/elsewhere" build-link
for build in "out dir" notes other "out" "$tmp/elsewhere"; do
  make clean BUILD="$build" >"$tmp/log" 2>&1 || fail "make clean BUILD='$build'"
done
[ ! -e "out dir" ] || fail "make clean left 'out dir'"
for kept in out/keep dir/keep notes/keep other/CMakeCache.txt; do
  [ -e "$kept" ] || fail "make clean removed $kept"
done

# Order and jobs, with a stand-in for cmake.
mkdir "$tmp/bin"
cat >"$tmp/bin/cmake" <<EOF
#!/bin/sh
echo "\$(basename "\$0") \$*" >>"$tmp/calls"
mkdir "$tmp/busy" 2>/dev/null || echo "overlap: \$*" >>"$tmp/overlaps"
# Long enough for two calls made at once to be seen overlapping.
sleep 0.2
rmdir "$tmp/busy"
EOF
chmod +x "$tmp/bin/cmake"
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)

# jobs EXPECTED ARGUMENT...: `make ARGUMENT... all install` configures,
# builds, then configures, builds and installs, one step at a time, and
# its builds run EXPECTED jobs.
jobs() {
  expected=$1
  shift
  rm -f "$tmp/calls" "$tmp/overlaps"
  PATH="$tmp/bin:$PATH" make "$@" all install PREFIX="$tmp/p" \
    >"$tmp/log" 2>&1 || fail "make $*: $(tail -n 5 "$tmp/log")"
  [ ! -e "$tmp/overlaps" ] || fail "make $* ran these at once: $(cat "$tmp/overlaps")"
  order=$(sed -n -E 's/^cmake (-S|--build|--install) .*/\1/p' "$tmp/calls" | tr '\n' ' ')
  [ "$order" = "-S --build -S --build --install " ] ||
    fail "make $* ran, in order: $order"
  parallel=$(grep -o -E -e '--parallel( [0-9]+)+' "$tmp/calls" | sort -u | tr '\n' ' ')
  [ "$parallel" = "--parallel $expected " ] ||
    fail "make $* asked for $parallel, not --parallel $expected"
}
jobs "$cores"
jobs 2 -j2
jobs 7 -j7
jobs "$cores" -j
jobs "$cores" 'NOTE=see -j9'
jobs 2 -j2 ARGS+=-j5

# Under a Debian package build, a missing cmake is named and nothing is
# installed; as root elsewhere, apt-get is asked for it. Here root is a
# stand-in's answer, apt-get a stand-in that logs, and the PATH has no
# cmake.
mkdir "$tmp/nocmake"
ln -s "$(command -v c++)" "$tmp/nocmake/c++"
printf '#!/bin/sh\necho 0\n' >"$tmp/nocmake/id"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt"\n[ "$1" = update ]\n' "$tmp" \
  >"$tmp/nocmake/apt-get"
chmod +x "$tmp/nocmake/id" "$tmp/nocmake/apt-get"
make=$(command -v make)
if PATH="$tmp/nocmake" DEB_BUILD_ARCH=amd64 "$make" >"$tmp/log" 2>&1; then
  fail "make under a package build went on without cmake"
fi
grep -q '^Missing: cmake\. A package build installs nothing' "$tmp/log" ||
  fail "make under a package build said: $(cat "$tmp/log")"
[ ! -e "$tmp/apt" ] || fail "make under a package build ran $(cat "$tmp/apt")"
PATH="$tmp/nocmake" "$make" >"$tmp/log" 2>&1
grep -q '^apt-get install .* cmake' "$tmp/apt" 2>/dev/null ||
  fail "make as root did not install cmake: $(cat "$tmp/log")"

[ $failed = 0 ] && echo "make: flags, blanks, install and uninstall, in-source and" \
  "moved builds, clean, order, jobs and package builds as they should be"
exit $failed
