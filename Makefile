# SPDX-License-Identifier: MIT
#
# The front door, for GNU make (gmake on the BSDs): each target names a
# build of CMakePresets.json, or a check, after tools/needs.sh has judged
# what it needs, as debian/control says; CONTRIBUTING.md says what each
# proves. CPPFLAGS, CXXFLAGS and LDFLAGS are CMake's CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, and given any of them, the build type is None
# (no flags of CMake's own) unless BUILD_TYPE names another.

# The targets share build folders, so they run one after another, in the
# order given, whatever -j says; make's -jN is each build's --parallel N.
.NOTPARALLEL:
MAKEFLAGS += --no-print-directory

BUILD ?= build
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
exec_prefix ?= $(prefix)
bindir ?= $(exec_prefix)/bin
datarootdir ?= $(prefix)/share
mandir ?= $(datarootdir)/man
FUZZ_SECONDS ?= 60
RELEASE ?= trixie

needs = @sh tools/needs.sh
type = $(or $(BUILD_TYPE),$(if $(CPPFLAGS)$(CXXFLAGS)$(LDFLAGS),None))
# Names reach the recipes in the environment, never through make's word
# lists or a quote, so that any name is only a name.
export BRACKET_CHECK_BUILD = $(BUILD)
export BRACKET_CHECK_PREFIX = $(prefix)
export BRACKET_CHECK_BINDIR = $(bindir)
export BRACKET_CHECK_MANDIR = $(mandir)
export DESTDIR
build_folder = "$$BRACKET_CHECK_BUILD"
# $(call configure,PRESET,FOLDER): the folder configured by the preset,
# with the user's flags and install folders (within the prefix, relative to
# it); afresh where it was made elsewhere, whose cache CMake would refuse.
configure = cmake --preset $(1) -B $(2) $(if $(type),-DCMAKE_BUILD_TYPE="$(type)") \
  -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" \
  -DCMAKE_INSTALL_PREFIX="$$BRACKET_CHECK_PREFIX" \
  -DCMAKE_INSTALL_BINDIR="$${BRACKET_CHECK_BINDIR\#"$$BRACKET_CHECK_PREFIX"/}" \
  -DCMAKE_INSTALL_MANDIR="$${BRACKET_CHECK_MANDIR\#"$$BRACKET_CHECK_PREFIX"/}" \
  $$(test "$$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' $(2)/CMakeCache.txt \
  2>/dev/null)" -ef $(2) || echo --fresh)
# make's own flags alone set the jobs: MFLAGS, unlike MAKEFLAGS, holds none
# of the command line's variables, whose values may say -j too.
build = cmake --build $(1) $(patsubst -j%,--parallel %,$(filter -j%,$(MFLAGS)))
# The folders that make's targets make: the presets', the tools' and checks'.
folders = build $(sort $(shell sed -n 's/^ *"name": "\([a-z0-9-]*\)",$$/build-\1/p' CMakePresets.json)) \
  build-release build-ci build-debian build-fresh

.PHONY: all run test check install uninstall clean test-sanitize lint format \
  fuzz bench cross-i686 cross-windows test-windows test-debian test-fresh \
  dist distcheck release test-release test-reproducible

all:
	$(needs) --build
	$(call configure,default,$(build_folder)) && $(call build,$(build_folder)) --target bracket-check

# Standard output is the program's: the build says only what goes wrong.
run:
	$(needs) --build
	@{ $(call configure,default,$(build_folder)) && $(call build,$(build_folder)) --target bracket-check; } >/dev/null
	@$(build_folder)/bracket-check

test check:
	$(needs) tooling
	$(call configure,default,$(build_folder)) && $(call build,$(build_folder))
	ctest --test-dir $(build_folder) --output-on-failure --no-tests=error

# The build as the sources are now; cmake --install writes its list anew.
install: all
	cmake --install $(build_folder)
	@case ":$$PATH:" in *":$$BRACKET_CHECK_BINDIR:"*) ;; *) [ -n "$$DESTDIR" ] || \
	  echo "$$BRACKET_CHECK_BINDIR is not on your PATH, so bracket-check alone is not found yet: see README.md, Install";; esac

uninstall:
	@sh tools/uninstall.sh

# A BUILD of another name, which may hold what make did not make, CMake
# cleans of what it built there.
clean:
	rm -rf $(folders)
	@! grep -q -s -x 'CMAKE_PROJECT_NAME:STATIC=bracket-check' $(build_folder)/CMakeCache.txt || \
	  { $(call configure,default,$(build_folder)) >/dev/null && cmake --build $(build_folder) --target clean; }

test-sanitize:
	$(needs) clang
	$(call configure,sanitize,build-sanitize) && $(call build,build-sanitize)
	ctest --preset sanitize

lint format:
	$(needs) clang
	$(call configure,lint,build-lint) && $(call build,build-lint) $(if $(filter format,$@),--target format)

# Each fuzzer runs for FUZZ_SECONDS, side by side, judged by its status.
fuzz:
	$(needs) clang
	$(call configure,fuzz,build-fuzz) -DBRACKET_CHECK_FUZZ_SECONDS=$(FUZZ_SECONDS) && $(call build,build-fuzz)
	ctest --preset fuzz

# BENCH_RUNS sets the runs of each wall time figure (300).
bench: cross-windows
	$(needs) bench windows
	$(call configure,bench,build-bench) && $(call build,build-bench) --target run-bench

cross-i686:
	$(needs) i686
	$(call configure,i686,build-i686) && $(call build,build-i686) --target bracket-check

cross-windows:
	$(needs) windows
	$(call configure,windows,build-windows) && $(call build,build-windows) --target bracket-check

test-windows: cross-windows
	$(call configure,windows-tests,build-windows-tests) && $(call build,build-windows-tests)
	ctest --preset windows-tests

# Debian's route, debian/ as it is committed: the source tarball's tree
# packaged by dpkg-buildpackage, its suite run by dh_auto_test.
test-debian:
	$(needs)
	rm -rf build-debian && mkdir build-debian
	tarball=$$(sh tools/release.sh --dist) && tar -x -z -f "$$tarball" -C build-debian
	cd build-debian/bracket-check-* && DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc -b

test-fresh:
	$(needs) fresh
	sh tests/targets/fresh.sh $(RELEASE)

dist:
	sh tools/release.sh --dist

# A release's files, in build-release/; SIGNING_KEY names the key that
# signs SHA256SUMS. The checks of them are in tests/targets/.
release:
	$(needs) nocheck release
	sh tools/release.sh

distcheck:
	sh tests/targets/distcheck.sh

test-release test-reproducible:
	$(needs) release verify windows
	sh tests/targets/$@.sh
