#!/bin/sh
# SPDX-License-Identifier: MIT
#
# needs.sh TARGET...: what each make target needs, from the table below,
# is there, or is installed, or is named; needs.sh --all: what every row
# needs; needs.sh --packages ROW...: the packages of the rows, a line each.
#
# Each row is a target, then what it needs: what=package, where what is a
# command, a header (a name ending in .h, which the C++ compiler must
# find), a file (an absolute path), or libFuzzer (clang's fuzzing runtime,
# which a fuzzer must link with), and package is Debian's; or another row,
# whose needs it shares; or cross and emulated, the compiler, C library and
# qemu of each architecture of tools/architectures but this machine's; or
# debian/control, the package's Build-Depends, the one list of what builds
# and tests the package, which dpkg-checkbuilddeps judges and apt-get
# build-dep installs (debian/control:PROFILE, those that a build with that
# profile needs, nocheck for one). git is needed only in a git checkout,
# to tell its committed files.
#
# As root on Debian, what is missing is installed with apt-get, saying so,
# and must then be there. Otherwise it is named, with how to get it, and
# the target fails. Under a
# Debian package build (dpkg-buildpackage sets DEB_BUILD_ARCH) nothing is
# installed: what it lacks belongs in its Build-Depends. Standard output is
# left to the program: all that is said here goes to standard error, and
# apt-get reads nothing of standard input, and waits for another apt-get
# (a check running beside) to finish.
set -u
table='
all            cmake=cmake c++=g++
test           all gtest/gtest.h=libgtest-dev valgrind=valgrind groff=groff-base gpg=gpg gpg-agent=gpg-agent zsh=zsh busybox=busybox git=git
clang          clang++=clang libFuzzer=libclang-rt-dev
test-sanitize  test clang
lint           test clang clang-tidy=clang-tidy clang-format=clang-format cppcheck=cppcheck
fuzz           cmake=cmake clang
bench          all cross-windows cc=gcc valgrind=valgrind wine=wine wineserver=wine
cross-i686     cmake=cmake i686-linux-gnu-g++=g++-i686-linux-gnu
cross-windows  cmake=cmake x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix
test-windows   cross-windows all gtest/gtest.h=libgtest-dev wine=wine wineserver=wine
deb            dpkg-buildpackage=dpkg-dev /usr/share/build-essential/list=build-essential
test-debian    deb debian/control
test-fresh     mmdebstrap=mmdebstrap piuparts=piuparts autopkgtest=autopkgtest
dist           tar=tar gzip=gzip git=git
distcheck      dist all
makes-release  dist all cross-windows deb debian/control:nocheck cross groff=groff-base zip=zip unshare=util-linux
release        makes-release lintian=lintian
test-release   test-windows cross emulated unzip=unzip unshare=util-linux gpg=gpg gpg-agent=gpg-agent
test-reproducible release reprotest=reprotest diffoscope=diffoscope-minimal faketime=faketime disorderfs=disorderfs
'

# The release's Linux architectures (tools/architectures), but this
# machine's: each needs its compiler and its C library (cross), and qemu
# to run its programs (emulated).
others() {
  native=$(dpkg --print-architecture 2>/dev/null || :)
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$repo/tools/architectures" |
    awk -v native="$native" '$2 != native'
}

# The needs of the targets named, one what=package a line.
needs() {
  for target; do
    case $target in
    cross)
      others | while read -r arch debarch triplet; do
        echo "$triplet-g++=g++-$(echo "$triplet" | tr _ -)"
        echo "/lib/$triplet/libc.so.6=libc6:$debarch"
      done
      continue
      ;;
    emulated)
      others | while read -r arch debarch triplet; do
        echo "qemu-$arch=qemu-user"
      done
      continue
      ;;
    debian/control | debian/control:*)
      profile=
      [ "$target" = debian/control ] || profile=${target#debian/control:}
      echo "build-depends=$profile"
      continue
      ;;
    esac
    row=$(printf '%s\n' "$table" | sed -n "s/^$target  *//p")
    if [ -z "$row" ]; then
      echo "needs.sh: no target $target in the table" >&2
      exit 2
    fi
    for word in $row; do
      case $word in
      *=*) echo "$word" ;;
      *) needs "$word" ;;
      esac
    done
  done
}

repo=$(cd "$(dirname "$0")/.." && pwd)

# build_depends PROFILE: the packages that debian/control's Build-Depends
# names, a line each (of alternatives, the first), but those that a build
# with PROFILE leaves out.
build_depends() {
  sed -n '/^Build-Depends:/,/^[^ ]/p' "$repo/debian/control" |
    sed -e '/^[^ B]/d' -e 's/^Build-Depends://' | tr ',' '\n' |
    awk -v profile="$1" '
      /^[ \t]*$/ { next }
      profile != "" && index($0, "<!" profile ">") { next }
      {
        sub(/\|.*/, "")
        name = $1
        if (name == "debhelper-compat") name = "debhelper"
        print name
      }'
}

# Whether what is there.
there() {
  case $1 in
  build-depends) [ -f "$repo/debian/control" ] && command -v dpkg-checkbuilddeps >/dev/null 2>&1 &&
    (cd "$repo" && dpkg-checkbuilddeps ${2:+-P "$2"} >/dev/null 2>&1) ;;
  git) [ ! -e "$repo/.git" ] || command -v git >/dev/null 2>&1 ;;
  *.h) echo "#include <$1>" | c++ -E -x c++ - >/dev/null 2>&1 ;;
  /*) [ -e "$1" ] ;;
  libFuzzer)
    fuzzer=$(mktemp) || return 1
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
      clang++ -fsanitize=fuzzer -x c++ - -o "$fuzzer" >/dev/null 2>&1
    linked=$?
    rm -f "$fuzzer"
    [ $linked = 0 ]
    ;;
  *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

if [ "${1:-}" = --all ]; then
  set -- $(printf '%s\n' "$table" | awk 'NF { print $1 }')
elif [ "${1:-}" = --packages ]; then
  shift
  list=$(needs "$@") || exit 2
  for need in $list; do
    case $need in
    build-depends=*) build_depends "${need#*=}" ;;
    *) echo "${need#*=}" ;;
    esac
  done | sort -u
  exit
fi
list=$(needs "$@") || exit 2
# What is missing, and the packages that hold it.
look() {
  missing=
  packages=
  build_deps=
  for need in $list; do
    case $need in
    build-depends=*)
      there build-depends "${need#*=}" && continue
      profile=${need#*=}
      missing="$missing debian/control's Build-Depends${profile:+ (profile $profile)}"
      # The whole list, where any need asks for it.
      if [ -z "$build_deps" ] || [ -z "$profile" ]; then
        build_deps=yes
        control=$profile
      fi
      continue
      ;;
    esac
    there "${need%%=*}" && continue
    missing="$missing ${need%%=*}"
    case " $packages " in
    *" ${need#*=} "*) ;;
    *) packages="$packages ${need#*=}" ;;
    esac
  done
}
# found: all that was needed is there. CMake must be as new as
# CMakeLists.txt says (the presets and --fresh need it), or it is named.
found() {
  if printf '%s\n' "$list" | grep -q -x 'cmake=cmake'; then
    minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' \
      "$repo/CMakeLists.txt")
    version=$(cmake --version | sed -n '1s/^cmake version \([0-9.]*\).*/\1/p')
    if [ -z "$minimum" ] || [ -z "$version" ] ||
      [ "$(printf '%s\n' "$minimum" "$version" | sort -t . -n -k 1,1 -k 2,2 -k 3,3 |
        head -n 1)" != "$minimum" ]; then
      echo "CMake ${minimum:-(none found in CMakeLists.txt)} or later is needed;" \
        "this is CMake ${version:-of no version}. Install a newer CMake." >&2
      exit 1
    fi
  fi
  exit 0
}

look
[ -z "$missing" ] && found

if [ -n "${DEB_BUILD_ARCH:-}${DEB_HOST_ARCH:-}" ]; then
  echo "Missing:$missing. A package build installs nothing: build-depend on$packages." >&2
  exit 1
elif ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing:$missing. Install them with this system's package manager." >&2
  exit 1
elif [ "$(id -u)" != 0 ]; then
  echo "Missing:$missing. Install with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$packages${build_deps:+ && sudo apt-get build-dep -y${control:+ -P $control} '$repo'}" >&2
  exit 1
fi
echo "Installing:$packages${build_deps:+ and debian/control's Build-Depends}" >&2
# A package of another architecture (libc6:arm64) needs that architecture.
for package in $packages; do
  case $package in
  *:*)
    dpkg --print-foreign-architectures | grep -q -x -F "${package#*:}" || {
      echo "Adding the architecture ${package#*:}" >&2
      dpkg --add-architecture "${package#*:}"
    }
    ;;
  esac
done
# debian/control's Build-Depends, as apt-get build-dep reads them there.
{
  apt-get update -q -o DPkg::Lock::Timeout=600 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      -o DPkg::Lock::Timeout=600 --no-install-recommends $packages &&
    if [ -n "$build_deps" ]; then
      DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q -o DPkg::Lock::Timeout=600 \
        --no-install-recommends ${control:+-P "$control"} "$repo/"
    fi
} </dev/null >&2 || exit 1
look
[ -z "$missing" ] && found
echo "Installed, yet still missing:$missing (needs.sh's table names the wrong package)" >&2
exit 1
