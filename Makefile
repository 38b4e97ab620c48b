# SPDX-License-Identifier: MIT
#
# The front door, for GNU make (gmake on the BSDs). Every build is declared
# in CMakePresets.json; each target here names one. `make` builds
# build/bracket-check, `make run` builds and starts it, `make test` (or
# `make check`) runs the whole suite, `make install` puts the program and
# its manual page under a prefix and `make uninstall` takes away what it
# put, wherever that was; `make clean` removes this project's build folders.
# CONTRIBUTING.md says what the other targets prove. A target first has
# tools/needs.sh install what it needs, or name what is missing.
#
# CPPFLAGS, CXXFLAGS and LDFLAGS are CMake's CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, and given any of them, the build type is None
# (no flags of CMake's own) unless BUILD_TYPE names another. The install
# goes into prefix (or PREFIX), bindir and mandir, staged under DESTDIR.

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
man1dir ?= $(mandir)/man1
INSTALL ?= install
FUZZ_SECONDS ?= 60
RELEASE ?= trixie

needs = @sh tools/needs.sh
type = $(or $(BUILD_TYPE),$(if $(CPPFLAGS)$(CXXFLAGS)$(LDFLAGS),None))
# The build folder reaches the recipes in the environment, never through
# make's word lists or a quote, so that any name is only a name; one that
# begins with - as ./NAME, which no tool takes for an option.
export BRACKET_CHECK_BUILD = $(if $(filter -%,$(firstword $(BUILD))),./)$(BUILD)
build_folder = "$$BRACKET_CHECK_BUILD"
# $(call configure,PRESET,FOLDER): the folder (a shell word) configured by
# the preset, with the user's flags; afresh where it was made elsewhere
# (the checkout has moved since), whose cache CMake would refuse.
configure = cmake --preset $(1) -B $(2) $(if $(type),-DCMAKE_BUILD_TYPE="$(type)") \
  -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" \
  $$(test "$$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' $(2)/CMakeCache.txt \
  2>/dev/null)" -ef $(2) || echo --fresh)
# $(call yours,FOLDER[,BUILD]): FOLDER can be written, or made; one that
# another user made (sudo make install, before any build), or a checkout
# that is not yours, is named, with what to do, rather than left to
# CMake's obscure failure.
yours = @sh tools/folders.sh mine $(1) $(2)
# make's own flags alone set the jobs: MFLAGS, unlike MAKEFLAGS, holds none
# of the command line's variables, whose values may say -j too.
build = cmake --build $(1) $(patsubst -j%,--parallel %,$(filter -j%,$(MFLAGS)))

.PHONY: all run test check install uninstall clean test-sanitize lint format \
  fuzz bench cross-i686 cross-windows test-windows test-debian test-fresh \
  dist distcheck release test-release test-reproducible

all:
	$(call yours,$(build_folder),BUILD)
	$(needs) all
	$(call configure,default,$(build_folder)) && $(call build,$(build_folder)) --target bracket-check

# Standard output is the program's: the build says only what goes wrong.
run:
	$(call yours,$(build_folder),BUILD)
	$(needs) all
	@{ $(call configure,default,$(build_folder)) && $(call build,$(build_folder)) --target bracket-check; } >/dev/null
	@$(build_folder)/bracket-check

# The suite writes its temporary files where TMPDIR says: a folder that is
# not there, or cannot be written, is named once, before anything is built.
test:
	$(call yours,$(build_folder),BUILD)
	$(needs) test
	@d="$${TMPDIR:-/tmp}"; [ -d "$$d" ] && [ -w "$$d" ] && [ -x "$$d" ] || { \
	  echo "make test: TMPDIR=$$d is no folder that can be written: set TMPDIR to one, or unset it for /tmp" >&2; exit 1; }
	$(call configure,default,$(build_folder)) && $(call build,$(build_folder))
	ctest --test-dir $(build_folder) --output-on-failure --no-tests=error

check: test

# What was built, and tested, is what is installed: the build is made only
# where there is none, never configured again. make uninstall removes what
# make install put, wherever that was, as the build folder's
# install_manifest.txt lists it, and what the folders given now name.
export BRACKET_CHECK_BINDIR = $(DESTDIR)$(bindir)
export BRACKET_CHECK_MAN1DIR = $(DESTDIR)$(man1dir)
install:
	@test -f $(build_folder)/bracket-check || $(MAKE) all
	@INSTALL='$(INSTALL)' sh tools/install.sh install

uninstall:
	@sh tools/install.sh uninstall

# The build folders of this project, and what a package build leaves, and
# nothing else: tools/folders.sh says which.
clean:
	@sh tools/folders.sh clean $(build_folder)

test-sanitize:
	$(call yours,build-sanitize)
	$(needs) test-sanitize
	$(call configure,sanitize,build-sanitize) && $(call build,build-sanitize)
	ctest --preset sanitize

lint:
	$(call yours,build-lint)
	$(needs) lint
	$(call configure,lint,build-lint) && $(call build,build-lint)

format:
	$(call yours,build-lint)
	$(needs) lint
	$(call configure,lint,build-lint) && $(call build,build-lint) --target format

# Each fuzzer runs for FUZZ_SECONDS, side by side, judged by its status.
fuzz:
	$(call yours,build-fuzz)
	$(needs) fuzz
	$(call configure,fuzz,build-fuzz) -DBRACKET_CHECK_FUZZ_SECONDS=$(FUZZ_SECONDS) && $(call build,build-fuzz)
	ctest --preset fuzz

# BENCH_RUNS sets the runs of each wall time figure (300).
bench: cross-windows
	$(call yours,build-bench)
	$(needs) bench
	$(call configure,bench,build-bench) && $(call build,build-bench) --target run-bench

cross-i686:
	$(call yours,build-i686)
	$(needs) cross-i686
	$(call configure,i686,build-i686) && $(call build,build-i686) --target bracket-check

cross-windows:
	$(call yours,build-windows)
	$(needs) cross-windows
	$(call configure,windows,build-windows) && $(call build,build-windows) --target bracket-check

test-windows: cross-windows
	$(call yours,build-windows-tests)
	$(needs) test-windows
	$(call configure,windows-tests,build-windows-tests) && $(call build,build-windows-tests)
	ctest --preset windows-tests

# Debian's route, debian/ as it is committed: the source tarball's tree
# packaged by dpkg-buildpackage, its suite run by dh_auto_test.
test-debian:
	$(needs) test-debian
	rm -rf build-debian && mkdir build-debian
	sh tools/dist.sh build-debian/source.tar.gz >/dev/null
	tar -x -z -f build-debian/source.tar.gz -C build-debian
	cd build-debian/bracket-check-* && DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc -b

test-fresh:
	$(needs) test-fresh
	sh tests/targets/fresh.sh $(RELEASE)

# A release's files, in build-release/ (CONTRIBUTING.md says how a release
# is made); SIGNING_KEY names the key that signs SHA256SUMS. The checks of
# them are tests, in tests/targets/.
dist release:
	$(needs) $@
	sh tools/$@.sh

distcheck test-release test-reproducible:
	$(needs) $@
	sh tests/targets/$@.sh
