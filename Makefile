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
# As GNU's conventions have it, CPPFLAGS, CXXFLAGS and LDFLAGS have the
# last word: given any of them, the build type is None (no flags of CMake's
# own) unless BUILD_TYPE names another. The install goes into prefix (or
# PREFIX), bindir and mandir, staged under DESTDIR.

# The targets share build folders, so they run one after another, in the
# order given, whatever -j says; -jN reaches each build through the lines
# that begin with $(recursive), +, which hands this make's jobserver to
# CMake's own make. Under make -n it is nothing, so that a dry run only
# prints those lines too, and changes nothing.
.NOTPARALLEL:
MAKEFLAGS += --no-print-directory
recursive = $(if $(findstring n,$(firstword -$(MAKEFLAGS))),,+)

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
# $(call configure,PRESET,FOLDER): the folder configured by the preset with
# the user's flags, which come after every flag of the project's own and
# leave the preset's own flags alone (CMake would take them from the
# environment into its own); afresh where the folder was made elsewhere
# (the checkout has moved since), as CMake would refuse its cache.
configure = env -u CPPFLAGS -u CXXFLAGS -u LDFLAGS cmake --preset $(1) -B "$(2)" $(if $(type),-DCMAKE_BUILD_TYPE="$(type)") \
  -DBRACKET_CHECK_CXXFLAGS="$$CPPFLAGS $$CXXFLAGS" -DBRACKET_CHECK_LDFLAGS="$$LDFLAGS" \
  $$(test "$$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$(2)/CMakeCache.txt" \
  2>/dev/null)" -ef "$(2)" || echo --fresh)

.PHONY: all run test check install uninstall clean test-sanitize lint format \
  fuzz bench cross-i686 cross-windows test-windows test-debian test-fresh \
  dist distcheck release test-release test-reproducible

all:
	$(needs) all
	$(recursive)$(call configure,default,$(BUILD)) && cmake --build "$(BUILD)" --target bracket-check

# Standard output is the program's: the build says only what goes wrong.
run:
	$(needs) all
	$(recursive)@{ $(call configure,default,$(BUILD)) && cmake --build "$(BUILD)" --target bracket-check; } >/dev/null
	@"$(BUILD)/bracket-check"

# The suite writes its temporary files where TMPDIR says: a folder that is
# not there, or cannot be written, is named once, before anything is built.
test:
	$(needs) test
	@d="$${TMPDIR:-/tmp}"; [ -d "$$d" ] && [ -w "$$d" ] && [ -x "$$d" ] || { \
	  echo "make test: TMPDIR=$$d is no folder that can be written: set TMPDIR to one, or unset it for /tmp" >&2; exit 1; }
	$(recursive)$(call configure,default,$(BUILD)) && cmake --build "$(BUILD)"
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

# BUILD where CMake built this project, and the build folders here, as
# .gitignore names them; but not a fresh-machine check's while it runs.
clean:
	grep -qsx 'CMAKE_PROJECT_NAME:STATIC=bracket-check' "$(BUILD)/CMakeCache.txt" && rm -rf "$(BUILD)" || true
	[ ! -d build-fresh ] || flock -n build-fresh/lock rm -rf --one-file-system build-fresh \
	  || echo "kept build-fresh: a fresh-machine check is running" >&2
	rm -rf build $(filter-out build-fresh/,$(wildcard build-*/))

test-sanitize:
	$(needs) test-sanitize
	$(recursive)$(call configure,sanitize,build-sanitize) && cmake --build build-sanitize
	ctest --preset sanitize

lint:
	$(needs) lint
	$(recursive)$(call configure,lint,build-lint) && cmake --build build-lint

format:
	$(needs) lint
	$(recursive)$(call configure,lint,build-lint) && cmake --build build-lint --target format

fuzz:
	$(needs) fuzz
	$(recursive)$(call configure,fuzz,build-fuzz) && cmake --build build-fuzz
	sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# BENCH_RUNS sets the runs of each wall time figure (300).
bench:
	$(needs) bench
	$(recursive)$(call configure,bench,build-bench) && cmake --build build-bench --target run-bench

cross-i686:
	$(needs) cross-i686
	$(recursive)$(call configure,i686,build-i686) && cmake --build build-i686 --target bracket-check

cross-windows:
	$(needs) cross-windows
	$(recursive)$(call configure,windows,build-windows) && cmake --build build-windows --target bracket-check

test-windows: cross-windows
	$(needs) test-windows
	$(recursive)$(call configure,windows-tests,build-windows-tests) && cmake --build build-windows-tests
	ctest --preset windows-tests

test-debian:
	$(needs) test-debian
	sh tools/debian.sh

test-fresh:
	$(needs) test-fresh
	sh tools/fresh.sh $(RELEASE)

# A release's files, in build-release/ (CONTRIBUTING.md says how a release
# is made); MAINTAINER names the .debs' maintainer, and SIGNING_KEY the key
# that signs SHA256SUMS.
dist distcheck release test-release test-reproducible:
	$(needs) $@
	$(recursive)sh tools/release.sh $@
