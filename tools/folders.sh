#!/bin/sh
# SPDX-License-Identifier: MIT
#
# folders.sh mine FOLDER [BUILD]: this user can build in FOLDER, which is
# theirs to write or can be made; otherwise it is named, with whose it is
# and what to do, before CMake fails on it obscurely (BUILD: the folder is
# the one that make's BUILD names, which can be set elsewhere).
#
# folders.sh clean BUILD: make clean. It removes the build folders of this
# project, and what a package build leaves, and nothing else: BUILD where
# CMake built this project there, and in the checkout build, build-* and
# obj-* where they are this project's CMake folders, or the folders that
# its own tools make (build-release, build-ci, build-debian, and
# build-fresh unless a fresh-machine check holds it); anything else of
# those names is named and kept. A link is removed, never followed; a
# folder of another user's is named, with what to do, and kept.
#
# Names come from the shell, quoted, never through make's word lists, so
# that a blank, a quote, a * or a newline in one is only a character.
set -u

# quoted NAME: NAME as the shell reads it back, in single quotes.
quoted() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
# owner PATH: the user who owns PATH.
owner() {
  ls -ld -- "$1" | awk 'NR == 1 { print $3 }'
}
# bare NAME: NAME without the slashes at its end, and as ./NAME where it
# begins with -, so that no tool takes it for an option.
bare() {
  name=$1
  while :; do
    case $name in
    ?*/) name=${name%/} ;;
    *) break ;;
    esac
  done
  case $name in -*) name=./$name ;; esac
  printf '%s' "$name"
}

mine() {
  folder=$(bare "$1")
  if [ -e "$folder" ]; then
    [ -w "$folder" ] && { [ ! -e "$folder/CMakeCache.txt" ] || [ -w "$folder/CMakeCache.txt" ]; } &&
      return 0
    echo "make: $folder is $(owner "$folder")'s, and you cannot write it: remove it as its owner" \
      "(sudo rm -rf $(quoted "$folder"))${2:+, or build elsewhere (BUILD=folder)}" >&2
    return 1
  fi
  # Not there yet: the nearest folder above it that is must be writable.
  above=$(dirname -- "$folder")
  while [ ! -e "$above" ]; do above=$(dirname -- "$above"); done
  [ -w "$above" ] && return 0
  shown=$(cd -- "$above" 2>/dev/null && pwd) && above=$shown
  here=$(pwd 2>/dev/null) || here=$PWD
  elsewhere=
  [ -z "${2:-}" ] || elsewhere=', or elsewhere (BUILD="$HOME/bracket-check-build")'
  echo "make: $(quoted "$folder") cannot be made: $above is $(owner "$above")'s, and you cannot" \
    "write it. Build in a copy of your own (cp -R $(quoted "$here") \"\$HOME/bracket-check\")$elsewhere" >&2
  return 1
}

status=0
# remove PATH: PATH gone, saying so; a link alone, never what it points to;
# another user's named and kept.
remove() {
  if [ -L "$1" ]; then
    echo "rm -f $(quoted "$1")" && rm -f -- "$1" || status=1
  elif [ ! -e "$1" ]; then
    :
  elif [ ! -O "$1" ] && [ "$(id -u)" != 0 ]; then
    echo "make clean: $(quoted "$1") is $(owner "$1")'s, not yours, so it is kept: remove it" \
      "as its owner (sudo rm -rf $(quoted "$1"))" >&2
    status=1
  else
    echo "rm -rf $(quoted "$1")" && rm -rf -- "$1" || status=1
  fi
}
# cmake_folder PATH: a folder where CMake configured this project.
cmake_folder() {
  grep -q -s -x 'CMAKE_PROJECT_NAME:STATIC=bracket-check' "$1/CMakeCache.txt"
}

clean() {
  build=$(bare "$1")
  # BUILD, wherever it is, where it is this project's: a link to such a
  # folder is removed, the folder kept.
  if cmake_folder "$build"; then
    remove "$build"
  fi
  for folder in build build-* obj-*; do
    [ -e "$folder" ] || [ -L "$folder" ] || continue
    if [ -L "$folder" ]; then
      # A link can hold nothing of its own: it goes, what it names stays.
      [ ! -d "$folder" ] || remove "$folder"
    elif [ ! -d "$folder" ]; then
      continue
    elif [ "$folder" = build-fresh ]; then
      # Its roots' mounts are private to the running check: one that holds
      # the lock may still have them.
      if [ ! -O "$folder" ] && [ "$(id -u)" != 0 ]; then
        remove "$folder"
      elif flock -n build-fresh/lock rm -rf --one-file-system build-fresh; then
        echo "rm -rf --one-file-system 'build-fresh'"
      else
        echo "make clean: kept 'build-fresh': a fresh-machine check is running" >&2
      fi
    else
      case $folder in
      build-release | build-ci | build-debian) remove "$folder" ;;
      *)
        if cmake_folder "$folder"; then
          remove "$folder"
        else
          echo "make clean: kept $(quoted "$folder"): it is no build folder of bracket-check" >&2
        fi
        ;;
      esac
    fi
  done
  # What a package build leaves in debian/, as dh_clean would remove it.
  for left in debian/.debhelper debian/bracket-check debian/files debian/debhelper-build-stamp \
    debian/*.substvars debian/*.debhelper.log; do
    remove "$left"
  done
  return $status
}

case ${1:-} in
mine) mine "$2" "${3:-}" ;;
clean) clean "$2" ;;
*)
  echo "usage: folders.sh mine FOLDER [BUILD] | folders.sh clean BUILD" >&2
  exit 2
  ;;
esac
