#!/bin/sh
# SPDX-License-Identifier: MIT
#
# contributing.sh SOURCE CMAKE: what the documents say of the build and the
# release, held to the files that decide it.
# - CONTRIBUTING.md has a row for every configure preset, as CMAKE lists
#   them, and for no other, and names every target of the Makefile;
# - docs/packaging.md's table of release files lists exactly the files
#   that tools/release.sh makes, and each architecture of
#   tools/architectures has its preset release-linux-ARCH;
# - KEYS alone says whether releases are signed, and says it truly;
# - what the make targets need is debian/control's: every build profile
#   that the Makefile has tools/needs.sh judge is one that debian/control
#   names, and every one it names is judged by a target;
# - the oldest CMake that CMakeLists.txt takes is the one that README.md
#   and CMakePresets.json name, and the base preset sets every option of
#   the build, so that none that a cache holds outlives a preset;
# - the version of project() is the one that NEWS.md's first section,
#   debian/changelog's first entry and the manual page's last line give,
#   and those three give one date.
set -u
source=$1
cmake=$2
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}
contributing=$source/CONTRIBUTING.md
readme=$source/README.md

presets=$(cd "$source" && "$cmake" --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
[ -n "$presets" ] || fail "CMakePresets.json: no configure presets listed"
for preset in $presets; do
  grep -q "^| .*\`$preset\`" "$contributing" || fail "CONTRIBUTING.md: no row for the preset $preset"
done
for named in $(sed -n 's/^| \([^|]*\)|.*/\1/p' "$contributing" | grep -o '`[a-z0-9_-]*`' | tr -d '`'); do
  printf '%s\n' "$presets" | grep -q -x -F -e "$named" ||
    fail "CONTRIBUTING.md: a row for $named, which is no preset"
done
targets=$(awk '/^\.PHONY:/ { on = 1; sub(/^\.PHONY: */, "") }
  on { line = $0; sub(/\\$/, "", line); print line; on = /\\$/ }' "$source/Makefile")
[ -n "$targets" ] || fail "Makefile: no .PHONY targets"
for target in $targets; do
  [ "$target" != all ] || target=
  grep -q "\`make${target:+ $target}[\` ]" "$contributing" ||
    fail "CONTRIBUTING.md: never names make${target:+ $target}"
done

packaging=$source/docs/packaging.md
made=$(sh "$source/tools/release.sh" --files | sort) || fail "tools/release.sh cannot name its files"
listed=$(sed -n '/^## The files of a release/,/^## /p' "$packaging" | sed -n 's/^| `\([^`]*\)` |.*/\1/p' | sort)
[ "$made" = "$listed" ] ||
  fail "docs/packaging.md: its table of release files lists $(echo $listed), where make release makes $(echo $made)"
for arch in $(sed -e 's/#.*//' "$source/tools/architectures" | awk 'NF { print $1 }'); do
  printf '%s\n' "$presets" | grep -q -x -F -e "release-linux-$arch" ||
    fail "CMakePresets.json: no preset release-linux-$arch, for the architecture $arch"
done

minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' "$source/CMakeLists.txt")
[ -n "$minimum" ] || fail "CMakeLists.txt: no cmake_minimum_required"
said=$(tr '\n' ' ' <"$readme" | grep -o -E 'CMake [0-9.]+ or later' | sort -u)
[ "$said" = "CMake $minimum or later" ] ||
  fail "README.md: says ${said:-nothing} of CMake's version, where CMakeLists.txt takes CMake $minimum or later"
presets_minimum=$(sed -n 's/.*"cmakeMinimumRequired": *{"major": *\([0-9]*\), *"minor": *\([0-9]*\).*/\1.\2/p' \
  "$source/CMakePresets.json")
[ "$presets_minimum" = "$minimum" ] ||
  fail "CMakePresets.json: takes CMake ${presets_minimum:-of any version}, where CMakeLists.txt takes $minimum"
base=$(sed -n '/"name": "base"/,/^    }/p' "$source/CMakePresets.json" | sed -n '1,/^    }/p')
for option in BUILD_TESTING $(sed -n -E 's/^ *option\(([A-Z_]+).*/\1/p
  s/^ *set\(([A-Z_]+) .* CACHE .*/\1/p' "$source/CMakeLists.txt" "$source"/*/CMakeLists.txt |
  grep -v '^CMAKE_' | sort -u); do
  printf '%s\n' "$base" | grep -q "\"$option\":" ||
    fail "CMakePresets.json: the base preset leaves $option at whatever a build's cache holds"
done

# Whether releases are signed is said once, in KEYS, and true there: KEYS
# says it holds no key exactly while it holds none, and no other document
# says either.
keys=$source/KEYS
if grep -q -e '^Fingerprint: ' -e '^-----BEGIN PGP PUBLIC KEY BLOCK-----' "$keys"; then
  ! grep -q -i 'no key is here' "$keys" || fail "KEYS: holds a key, but still says that no key is here"
else
  grep -q -i 'no key is here' "$keys" || fail "KEYS: holds no key, and does not say so"
fi
for doc in README.md CONTRIBUTING.md NEWS.md docs/packaging.md; do
  tr '\n' ' ' <"$source/$doc" | sed 's/\. /.\n/g' | grep -i -E '(key|sign)[^.]* yet|yet[^.]* (key|sign)' |
    while IFS= read -r sentence; do
      echo "$doc: says whether releases are signed, which KEYS alone says: \"$sentence\""
    done
done >"${TMPDIR:-/tmp}/keys.$$"
while IFS= read -r finding; do fail "$finding"; done <"${TMPDIR:-/tmp}/keys.$$"
rm -f "${TMPDIR:-/tmp}/keys.$$"

# What each make target needs is debian/control's, the one list of them.
asked=$(sed -n 's/^.*$(needs)//p' "$source/Makefile" | tr ' ' '\n' |
  grep -v -x -e '--build' -e nocheck -e cross -e '' | sort -u)
named=$(grep -o '<pkg\.bracket-check\.[a-z0-9-]*>' "$source/debian/control" |
  sed 's/^<pkg\.bracket-check\.\(.*\)>$/\1/' | sort -u)
[ -n "$named" ] && [ "$asked" = "$named" ] ||
  fail "debian/control names the build profiles $(echo $named), where the Makefile's targets judge $(echo $asked)"

version=$(sed -n 's/^project(bracket-check VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
news=$(sed -n 's/^## \([0-9.]*\), \([0-9-]*\)$/\1 \2/p' "$source/NEWS.md" | head -n 1)
changelog=$(sed -n '1s/^bracket-check (\([^)]*\)) .*/\1/p' "$source/debian/changelog")
changed=$(sed -n '/^ -- /{s/.*>  //p;q}' "$source/debian/changelog")
page=$(sed -n 's/^\.TH BRACKET-CHECK 1 \([0-9-]*\) "bracket-check @PROJECT_VERSION@".*/\1/p' \
  "$source/docs/bracket-check.1.in")
[ "${news%% *}" = "$version" ] || fail "NEWS.md: its first section is ${news%% *}, not $version"
[ "$changelog" = "$version" ] || fail "debian/changelog: its first entry is $changelog, not $version"
[ -n "$changed" ] && [ "$(date -u -d "$changed" +%F 2>/dev/null)" = "${news#* }" ] ||
  fail "debian/changelog: its first entry is dated $changed, NEWS.md's section ${news#* }"
[ "$page" = "${news#* }" ] || fail "docs/bracket-check.1.in: dated ${page:-nothing}, NEWS.md's section ${news#* }"
[ $failed = 0 ] && echo "CONTRIBUTING.md, README.md, NEWS.md and debian/changelog agree with the build"
exit $failed
