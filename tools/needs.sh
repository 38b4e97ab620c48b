#!/bin/sh
# SPDX-License-Identifier: MIT
#
# needs.sh [--build] [--host ARCH] [PROFILE...]: what a make target needs,
# as debian/control's build dependencies say, is installed. With --build,
# its Build-Depends alone: what builds the program (make, make run, make
# install). Else those of the package too (Build-Depends-Arch), as the
# build profiles given add or take away: nocheck, cross, or NAME for
# pkg.bracket-check.NAME; with --host, those of a build for ARCH.
# dpkg-checkbuilddeps judges them, and names what is missing; as root,
# apt-get build-dep installs it, and it must then be there. Under a package
# build (dpkg-buildpackage has judged), or where there is no apt, nothing
# is done. All it says goes to standard error: standard output is the
# program's.
set -u
cd "$(dirname "$0")/.." || exit 1
judge=
install=
host=
profiles=
for word; do
  case $word in
  --build) judge=-A install=--indep-only ;;
  --host) host=next ;;
  *)
    if [ "$host" = next ]; then
      host=$word
      continue
    fi
    case $word in
    nocheck | cross) ;;
    *) word=pkg.bracket-check.$word ;;
    esac
    profiles=$profiles${profiles:+,}$word
    ;;
  esac
done
[ -z "${DEB_BUILD_ARCH:-}" ] && command -v apt-get >/dev/null 2>&1 || exit 0
apt() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "$@" </dev/null >&2
}
root=
[ "$(id -u)" != 0 ] || root=yes
if ! command -v dpkg-checkbuilddeps >/dev/null 2>&1; then
  if [ -z "$root" ]; then
    echo "dpkg-checkbuilddeps is needed, to tell what this needs: sudo apt-get install dpkg-dev" >&2
    exit 1
  fi
  echo "Installing dpkg-dev, to tell what this needs" >&2
  apt update && apt install dpkg-dev || exit 1
fi
judged() {
  dpkg-checkbuilddeps $judge ${host:+-a "$host"} ${profiles:+-P "$profiles"}
}
judged 2>/dev/null && exit 0
command="apt-get build-dep${install:+ $install}${host:+ -a $host}${profiles:+ -P $profiles} ./"
if [ -z "$root" ]; then
  judged
  echo "Install them, in $(pwd), with:${host:+ sudo dpkg --add-architecture $host &&}" \
    "sudo apt-get update && sudo $command" >&2
  exit 1
fi
judged
echo "Installing them: $command" >&2
if [ -n "$host" ] && [ "$host" != "$(dpkg --print-architecture)" ] &&
  ! dpkg --print-foreign-architectures | grep -q -x -F "$host"; then
  dpkg --add-architecture "$host" || exit 1
fi
apt update && apt build-dep $install ${host:+-a "$host"} ${profiles:+-P "$profiles"} ./ && judged
