# SPDX-License-Identifier: MIT
#
# The front door, for GNU make (gmake on the BSDs). Every build is declared
# in CMakePresets.json; each target here names one. `make` builds
# build/bracket-check, `make run` builds and starts it, `make test` (or
# `make check`) runs the whole suite, `make install` and `make uninstall`
# put the program and its manual page under a prefix and take them away.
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
# $(call configure,PRESET,FOLDER): the folder configured by the preset, with
# the user's flags; afresh where it was made elsewhere (the checkout has
# moved since), whose cache CMake would refuse.
configure = cmake --preset $(1) -B "$(2)" $(if $(type),-DCMAKE_BUILD_TYPE="$(type)") \
  -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" \
  $$(test "$$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$(2)/CMakeCache.txt" \
  2>/dev/null)" -ef "$(2)" || echo --fresh)
# $(call yours,FOLDER): FOLDER is not there yet, or can be written; one
# that another user made (sudo make install, before any build) is named,
# with what to do, rather than left to CMake's obscure failure.
yours = @[ ! -e "$(1)" ] || [ -w "$(1)" ] && [ ! -e "$(1)/CMakeCache.txt" -o -w "$(1)/CMakeCache.txt" ] || { \
  echo "make: $(1) is $$(ls -ld "$(1)" | awk '{ print $$3 }')'s, and you cannot write it: remove it as its owner (sudo rm -rf '$(1)'), or build elsewhere (BUILD=folder)" >&2; exit 1; }
# make's own flags alone set the jobs: MFLAGS, unlike MAKEFLAGS, holds none
# of the command line's variables, whose values may say -j too.
build = cmake --build "$(1)" $(patsubst -j%,--parallel %,$(filter -j%,$(MFLAGS)))

.PHONY: all run test check install uninstall clean test-sanitize lint format \
  fuzz bench cross-i686 cross-windows test-windows test-debian test-fresh \
  dist distcheck release test-release test-reproducible

all:
	$(needs) all
	$(call yours,$(BUILD))
	$(call configure,default,$(BUILD)) && $(call build,$(BUILD)) --target bracket-check

# Standard output is the program's: the build says only what goes wrong.
run:
	$(needs) all
	$(call yours,$(BUILD))
	@{ $(call configure,default,$(BUILD)) && $(call build,$(BUILD)) --target bracket-check; } >/dev/null
	@"$(BUILD)/bracket-check"

# The suite writes its temporary files where TMPDIR says: a folder that is
# not there, or cannot be written, is named once, before anything is built.
test:
	$(needs) test
	@d="$${TMPDIR:-/tmp}"; [ -d "$$d" ] && [ -w "$$d" ] && [ -x "$$d" ] || { \
	  echo "make test: TMPDIR=$$d is no folder that can be written: set TMPDIR to one, or unset it for /tmp" >&2; exit 1; }
	$(call yours,$(BUILD))
	$(call configure,default,$(BUILD)) && $(call build,$(BUILD))
	ctest --test-dir "$(BUILD)" --output-on-failure --no-tests=error

check: test

# What was built, and tested, is what is installed: the build is made only
# where there is none, never configured again.
install:
	@test -f "$(BUILD)/bracket-check" || $(MAKE) all
	mkdir -p "$(DESTDIR)$(bindir)" "$(DESTDIR)$(man1dir)"
	$(INSTALL) -m 755 "$(BUILD)/bracket-check" "$(DESTDIR)$(bindir)/bracket-check"
	$(INSTALL) -m 644 "$(BUILD)/bracket-check.1" "$(DESTDIR)$(man1dir)/bracket-check.1"

uninstall:
	rm -f "$(DESTDIR)$(bindir)/bracket-check" "$(DESTDIR)$(man1dir)/bracket-check.1"

# The build folders: BUILD where CMake built this project, and here those
# that .gitignore names, a package build's among them (obj-*, and in
# debian/ what dh_clean removes); but not a fresh-machine check's while it
# runs. A link is removed, never followed; a folder of another user's is
# named, with what to do, and left whole.
clean:
	@remove() { \
	  for f; do \
	    case " $$removed " in *" $$f "*) continue ;; esac; \
	    removed="$$removed $$f"; \
	    if [ -e "$$f" ] && [ ! -L "$$f" ] && [ ! -O "$$f" ] && [ "$$(id -u)" != 0 ]; then \
	      echo "make clean: $$f is $$(ls -ld "$$f" | awk '{ print $$3 }')'s, not yours, so it is kept: remove it as its owner (sudo rm -rf '$$f')" >&2; \
	      status=1; \
	    elif [ -e "$$f" ] || [ -L "$$f" ]; then \
	      echo "rm -rf '$$f'" && rm -rf "$$f" || status=1; \
	    fi; \
	  done; \
	}; \
	status=0; removed=; \
	build='$(patsubst %/,%,$(BUILD))'; \
	if grep -qsx 'CMAKE_PROJECT_NAME:STATIC=bracket-check' "$$build/CMakeCache.txt"; then remove "$$build"; fi; \
	remove build $(filter-out build-fresh,$(patsubst %/,%,$(wildcard build-*/) $(wildcard obj-*/))) \
	  debian/.debhelper debian/bracket-check debian/files debian/debhelper-build-stamp \
	  $(wildcard debian/*.substvars debian/*.debhelper.log); \
	if [ -d build-fresh ]; then \
	  flock -n build-fresh/lock rm -rf --one-file-system build-fresh \
	    || echo "make clean: kept build-fresh: a fresh-machine check is running" >&2; \
	fi; \
	exit $$status

test-sanitize:
	$(needs) test-sanitize
	$(call yours,build-sanitize)
	$(call configure,sanitize,build-sanitize) && $(call build,build-sanitize)
	ctest --preset sanitize

lint:
	$(needs) lint
	$(call yours,build-lint)
	$(call configure,lint,build-lint) && $(call build,build-lint)

format:
	$(needs) lint
	$(call yours,build-lint)
	$(call configure,lint,build-lint) && $(call build,build-lint) --target format

# Each fuzzer runs for FUZZ_SECONDS, side by side, judged by its status.
fuzz:
	$(needs) fuzz
	$(call yours,build-fuzz)
	$(call configure,fuzz,build-fuzz) -DBRACKET_CHECK_FUZZ_SECONDS=$(FUZZ_SECONDS) && $(call build,build-fuzz)
	ctest --preset fuzz

# BENCH_RUNS sets the runs of each wall time figure (300).
bench: cross-windows
	$(needs) bench
	$(call yours,build-bench)
	$(call configure,bench,build-bench) && $(call build,build-bench) --target run-bench

cross-i686:
	$(needs) cross-i686
	$(call yours,build-i686)
	$(call configure,i686,build-i686) && $(call build,build-i686) --target bracket-check

cross-windows:
	$(needs) cross-windows
	$(call yours,build-windows)
	$(call configure,windows,build-windows) && $(call build,build-windows) --target bracket-check

test-windows: cross-windows
	$(needs) test-windows
	$(call yours,build-windows-tests)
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
