#!/bin/sh
# make.sh SOURCE: the Makefile, on a copy of the source tree.
#
# - BUILD, PREFIX and DESTDIR may hold blanks;
# - make clean removes the build folders that CMake made for this tree,
#   and nothing else, whatever BUILD names;
# - any targets with any -j run one after another, in order, so that no
#   two configure one build folder at once;
# - each build runs as many jobs as make was given, or one per core.
#
# The first two are proven with the real cmake; the last two with a
# stand-in that logs how it is called and fails if two calls overlap.
set -u
source=$1
# What the targets used here need, so that none of them installs anything.
for tool in make cmake c++; do
  command -v $tool >/dev/null || {
    echo "skipped: no $tool"
    exit 77
  }
done
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

tree="$tmp/the tree"
mkdir "$tree" &&
  (cd "$source" && tar -c -f - CMakeLists.txt Makefile src docs tests fuzz bench) |
  (cd "$tree" && tar -x -f -) || exit 1
cd "$tree" || exit 1

# Blanks everywhere, with the real cmake.
make BUILD="out dir" CMAKE_FLAGS=-DBUILD_TESTING=OFF >"$tmp/log" 2>&1 ||
  fail "make BUILD='out dir': $(tail -n 5 "$tmp/log")"
[ -x "out dir/bracket-check" ] || fail "no out dir/bracket-check"
make install BUILD="out dir" PREFIX="/my app" DESTDIR="$tmp/dest dir" \
  >"$tmp/log" 2>&1 || fail "make install with blanks: $(tail -n 5 "$tmp/log")"
[ -x "$tmp/dest dir/my app/bin/bracket-check" ] ||
  fail "not installed in '$tmp/dest dir/my app/bin'"

# make clean: "out dir" is this tree's; "out", "dir", "notes" and a CMake
# folder of another tree are not, and stay.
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

# Order and jobs, with a stand-in for cmake and ctest.
mkdir "$tmp/bin"
cat >"$tmp/bin/cmake" <<EOF
#!/bin/sh
echo "\$(basename "\$0") \$*" >>"$tmp/calls"
mkdir "$tmp/busy" 2>/dev/null || echo "overlap: \$*" >>"$tmp/overlaps"
sleep 0.2
rmdir "$tmp/busy"
EOF
chmod +x "$tmp/bin/cmake"
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)

# jobs FLAGS EXPECTED: `make FLAGS all install` configures, builds, then
# configures, builds and installs, one step at a time, and its builds run
# EXPECTED jobs.
jobs() {
  rm -f "$tmp/calls" "$tmp/overlaps"
  # shellcheck disable=SC2086
  PATH="$tmp/bin:$PATH" make $1 all install PREFIX="$tmp/p" \
    >"$tmp/log" 2>&1 || fail "make $1: $(tail -n 5 "$tmp/log")"
  [ ! -e "$tmp/overlaps" ] || fail "make $1 ran these at once: $(cat "$tmp/overlaps")"
  order=$(sed -n -E 's/^cmake (-S|--build|--install) .*/\1/p' "$tmp/calls" | tr '\n' ' ')
  [ "$order" = "-S --build -S --build --install " ] ||
    fail "make $1 ran, in order: $order"
  parallel=$(grep -o -e '--parallel [0-9]*' "$tmp/calls" | sort -u | tr '\n' ' ')
  [ "$parallel" = "--parallel $2 " ] ||
    fail "make $1 asked for $parallel, not --parallel $2"
}
jobs "" "$cores"
jobs -j2 2
jobs -j7 7
jobs -j "$cores"

[ $failed = 0 ] && echo "make: blanks, clean, order and jobs as they should be"
exit $failed
