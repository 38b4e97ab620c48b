#!/bin/sh
# SPDX-License-Identifier: MIT
#
# needs.sh [--build] [--host ARCH] [PROFILE...]: what a make target needs,
# as debian/control says, is installed: with --build, its Build-Depends,
# what builds the program; else those of the package too, as the build
# profiles given add or take away (nocheck, cross, or NAME for
# pkg.bracket-check.NAME), for ARCH with --host. dpkg-checkbuilddeps judges
# and names what is missing; as root, apt-get build-dep installs it. Under
# a package build, or where there is no apt, nothing is done. It says all
# on standard error: standard output is the program's.
set -u
cd "$(dirname "$0")/.." || exit 1
judge= install= host= profiles=
while [ $# != 0 ]; do
  case $1 in
  --build) judge=-A install=--indep-only ;;
  --host) host=$2 && shift ;;
  nocheck | cross) profiles=$profiles${profiles:+,}$1 ;;
  *) profiles=$profiles${profiles:+,}pkg.bracket-check.$1 ;;
  esac
  shift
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
    echo "(without dpkg-dev, what this needs cannot be told: sudo apt-get install dpkg-dev)" >&2
    exit 0
  fi
  echo "Installing dpkg-dev, to tell what this needs" >&2
  apt update && apt install dpkg-dev || exit 1
fi
judged() {
  dpkg-checkbuilddeps $judge ${host:+-a "$host"} ${profiles:+-P "$profiles"}
}
said=$(judged 2>&1) && exit 0
echo "$said" >&2
command="apt-get build-dep${install:+ $install}${host:+ -a $host}${profiles:+ -P $profiles} ./"
if [ -z "$root" ]; then
  echo "Install them, in $(pwd), with:${host:+ sudo dpkg --add-architecture $host &&}" \
    "sudo apt-get update && sudo $command" >&2
  exit 1
fi
echo "Installing them: $command" >&2
if [ -n "$host" ] && [ "$host" != "$(dpkg --print-architecture)" ] &&
  ! dpkg --print-foreign-architectures | grep -q -x -F "$host"; then
  dpkg --add-architecture "$host" || exit 1
fi
apt update && apt build-dep $install ${host:+-a "$host"} ${profiles:+-P "$profiles"} ./ && judged
