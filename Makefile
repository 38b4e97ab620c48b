# SPDX-License-Identifier: MIT
#
# The front door, for GNU make (gmake on the BSDs): `make` builds the
# program, `make run` builds and starts it, `make test` (or `make check`)
# builds it and runs the whole test suite, `make install` and `make
# uninstall` put it under a prefix and take it away again, `make clean`
# removes the build folders. The other targets prove more or build for
# other platforms; CONTRIBUTING.md says what each does.
#
# As GNU's conventions have it: CPPFLAGS, CXXFLAGS and LDFLAGS are
# honoured, the install goes under prefix (or PREFIX), staged under
# DESTDIR, and BUILD_TYPE picks CMake's build type (None adds no flags of
# its own). Each target first installs what it needs with apt-get when run
# as root, or else names what is missing; under a Debian package build it
# installs nothing.

MAKEFLAGS += --no-print-directory
# The targets share build folders, so they run one after another, in the
# order given, whatever -j says; -j sets how many jobs each build runs.
.NOTPARALLEL:

BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
BENCH_RUNS ?= 300
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
RELEASE ?= trixie

# A value as one word of the shell, whatever it holds: BUILD, prefix,
# DESTDIR and the flags may hold blanks.
quote = '$(subst ','\'',$(1))'
build_dir = $(call quote,$(BUILD))

# Jobs for a build: as many as make was given with -jN, else one per core;
# never unbounded, not even for a bare -j. Only make's own options count:
# in MAKEFLAGS, the variables given on the command line follow a "--".
options = $(if $(filter --,$(firstword $(1))),,$(firstword $(1)) $(if \
  $(word 2,$(1)),$(call options,$(wordlist 2,$(words $(1)),$(1)))))
cores = $(shell nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null \
  || sysctl -n hw.ncpu 2>/dev/null || echo 1)
JOBS = $(or $(patsubst -j%,%,$(lastword $(filter -j%,$(call \
  options,$(MAKEFLAGS))))),$(cores))
# Builds the build folder $(1) with that many jobs. CMake's own make gets
# the count alone: not this make's jobserver, which it cannot reach, nor
# the variables given to this one.
cmake_build = MAKEFLAGS=--no-print-directory cmake --build $(1) --parallel $(JOBS)
# Runs the suite of a build folder, $(1); no test run is a failure, and so,
# with NO_SKIP=1, is a test skipped.
NO_SKIP ?=
run_suite = ctest --test-dir $(1) --output-on-failure --no-tests=error \
  --parallel $(JOBS) -O $(1)/ctest.log && \
  if [ -n "$(NO_SKIP)" ] && grep -q '(Skipped)$$' $(1)/ctest.log; then \
    echo "NO_SKIP: tests were skipped" >&2; exit 1; fi

# Each prerequisite is "what:package": what is a command, a header (a name
# ending in .h, which the C++ compiler must find), a file (an absolute
# path, which must exist), or libFuzzer (clang's fuzzing runtime, which a
# fuzzer must link with); package is Debian's.
RUN_NEEDS := cmake:cmake c++:g++
TEST_NEEDS := $(RUN_NEEDS) gtest/gtest.h:libgtest-dev valgrind:valgrind \
  groff:groff-base
CLANG_NEEDS := clang++:clang libFuzzer:libclang-rt-dev
SANITIZE_NEEDS := $(TEST_NEEDS) $(CLANG_NEEDS)
FUZZ_NEEDS := cmake:cmake $(CLANG_NEEDS)
BENCH_NEEDS := $(RUN_NEEDS) cc:gcc valgrind:valgrind
LINT_NEEDS := $(TEST_NEEDS) clang++:clang clang-tidy:clang-tidy \
  clang-format:clang-format cppcheck:cppcheck
CROSS_NEEDS := cmake:cmake i686-linux-gnu-g++:g++-i686-linux-gnu
WINDOWS_NEEDS := cmake:cmake \
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
TEST_WINDOWS_NEEDS := $(WINDOWS_NEEDS) c++:g++ gtest/gtest.h:libgtest-dev \
  wine:wine wineserver:wine
DEBIAN_NEEDS := $(TEST_NEEDS) dpkg-buildpackage:dpkg-dev dh:debhelper \
  fakeroot:fakeroot /usr/share/build-essential/list:build-essential

SOURCES := $(wildcard src/*.cpp tests/*.cpp fuzz/*.cpp bench/*.cpp bench/*.c)
HEADERS := $(wildcard src/*.hpp tests/*.hpp fuzz/*.hpp)
SCRIPTS := Makefile .ci/run $(wildcard CMakeLists.txt */CMakeLists.txt \
  tests/*.sh fuzz/*.sh docs/*.in) .clang-format .clang-tidy

# Standard output is left to the program: whatever is said or installed
# here goes to standard error, and apt-get reads nothing of standard input.
# A Debian package build (dpkg-buildpackage sets DEB_BUILD_ARCH) installs
# nothing: what it lacks belongs in its Build-Depends.
define ensure
	@missing=; packages=; \
	for need in $(1); do \
	  what=$${need%%:*}; \
	  case $$what in \
	    *.h) echo "#include <$$what>" | c++ -E -x c++ - >/dev/null 2>&1 ;; \
	    /*) [ -e "$$what" ] ;; \
	    libFuzzer) fuzzer=$$(mktemp) && \
	      echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' | \
	        clang++ -fsanitize=fuzzer -x c++ - -o "$$fuzzer" >/dev/null 2>&1; \
	      linked=$$?; rm -f "$$fuzzer"; [ $$linked = 0 ] ;; \
	    *) command -v "$$what" >/dev/null 2>&1 ;; \
	  esac || { missing="$$missing $$what"; packages="$$packages $${need#*:}"; }; \
	done; \
	[ -z "$$missing" ] && exit 0; \
	if [ -n "$(DEB_BUILD_ARCH)$(DEB_HOST_ARCH)" ]; then \
	  echo "Missing:$$missing. A package build installs nothing: build-depend on$$packages." >&2; \
	  exit 1; \
	elif ! command -v apt-get >/dev/null 2>&1; then \
	  echo "Missing:$$missing. Install them with this system's package manager." >&2; \
	  exit 1; \
	elif [ "$$(id -u)" != 0 ]; then \
	  echo "Missing:$$missing. Install with:" >&2; \
	  echo "  sudo apt-get update && sudo apt-get install -y$$packages" >&2; \
	  exit 1; \
	fi; \
	echo "Installing:$$packages" >&2; \
	{ apt-get update -q && DEBIAN_FRONTEND=noninteractive \
	  apt-get install -y -q --no-install-recommends $$packages; } </dev/null >&2
endef

# Shell functions for the recipes that look at build folders, in POSIX sh.
# ours DIR: DIR is a CMake build folder of this project: its cache names
# this source tree, or names this project and lies within this tree (made
# before the checkout was moved).
# moved DIR: DIR is one of ours, made where it no longer is; CMake would
# refuse its cache.
build_folders = here=$$(pwd -P); \
  cached() { sed -n "s/^$$2:[A-Z]*=//p" "$$1/CMakeCache.txt" 2>/dev/null; }; \
  same() { [ -d "$$1" ] && [ -d "$$2" ] && \
    [ "$$(cd "$$1" && pwd -P)" = "$$(cd "$$2" && pwd -P)" ]; }; \
  ours() { \
    home=$$(cached "$$1" CMAKE_HOME_DIRECTORY); \
    [ -n "$$home" ] || return 1; \
    same "$$home" "$$here" && return 0; \
    [ "$$(cached "$$1" CMAKE_PROJECT_NAME)" = bracket-check ] || return 1; \
    case "$$(cd "$$1" && pwd -P)/" in "$$here"/*) return 0 ;; esac; \
    return 1; \
  }; \
  moved() { \
    ours "$$1" || return 1; \
    same "$$(cached "$$1" CMAKE_HOME_DIRECTORY)" "$$here" && \
      same "$$(cached "$$1" CMAKE_CACHEFILE_DIR)" "$$1" && return 1; \
    return 0; \
  }

# Configures BUILD, afresh where the checkout was moved since; the flags
# given to make are CMake's, whether they come from the command line or
# the environment.
configure = @$(build_folders); if moved $(build_dir); then \
    echo "$(BUILD): made where this checkout no longer is; configured afresh" >&2; \
    rm -rf $(build_dir); fi
configure_command = cmake -S . -B $(build_dir) \
  -DCMAKE_BUILD_TYPE=$(call quote,$(BUILD_TYPE)) \
  -DCMAKE_CXX_FLAGS=$(call quote,$(strip $(CPPFLAGS) $(CXXFLAGS))) \
  -DCMAKE_EXE_LINKER_FLAGS=$(call quote,$(strip $(LDFLAGS))) $(CMAKE_FLAGS)

.PHONY: all run test check test-sanitize lint fuzz cross-i686 cross-windows \
  test-windows test-debian bench test-fresh install uninstall clean

# The program alone: $(BUILD)/bracket-check.
all:
	$(call ensure,$(RUN_NEEDS))
	$(configure)
	$(configure_command)
	$(call cmake_build,$(build_dir)) --target bracket-check

run:
	$(call ensure,$(RUN_NEEDS))
	$(configure)
	@{ $(configure_command) && \
	  $(call cmake_build,$(build_dir)) --target bracket-check; } >/dev/null
	@$(call quote,$(BUILD)/bracket-check)

# No test run is a failure: the suite is never passed without being run.
test:
	$(call ensure,$(TEST_NEEDS))
	$(configure)
	$(configure_command)
	$(call cmake_build,$(build_dir))
	$(call run_suite,$(build_dir))

check: test

# The whole suite again, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first finding fails it.
test-sanitize:
	$(call ensure,$(SANITIZE_NEEDS))
	cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRACKET_CHECK_SANITIZE=ON $(CMAKE_FLAGS)
	$(call cmake_build,build-sanitize)
	$(call run_suite,build-sanitize)

# clang-tidy, cppcheck, the formatting, and the licence line at the top of
# every source, header and script; any finding fails. cppcheck takes
# the reader as Linux builds it, with tee(2). cppcheck 2.11 and later
# analyse only some branches unless told to take them all, and fail on the
# note that says so; earlier ones take them all and know no such option.
lint:
	$(call ensure,$(LINT_NEEDS))
	cmake -S . -B build-lint -DCMAKE_CXX_COMPILER=clang++ \
	  -DBRACKET_CHECK_FUZZ=ON -DBRACKET_CHECK_BENCH=ON \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	printf '%s\n' $(SOURCES) | xargs -P $(JOBS) -n 1 clang-tidy -p build-lint --quiet
	level=; cppcheck --check-level=exhaustive --version >/dev/null 2>&1 && \
	  level=--check-level=exhaustive; \
	cppcheck $$level --std=c++20 --enable=warning,style,performance,portability \
	  --library=googletest --library=posix -DBRACKET_CHECK_TEE=1 --inline-suppr \
	  --error-exitcode=1 --quiet -I src -I tests -I fuzz src tests fuzz bench
	clang-format --dry-run --Werror $(SOURCES) $(HEADERS)
	@for file in $(SOURCES) $(HEADERS) $(SCRIPTS); do \
	  head -n 2 "$$file" | grep -q 'SPDX-License-Identifier: MIT' || \
	    { echo "$$file: no SPDX-License-Identifier line at its top" >&2; exit 1; }; \
	done

# Every libFuzzer target for FUZZ_SECONDS seconds.
fuzz:
	$(call ensure,$(FUZZ_NEEDS))
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DBRACKET_CHECK_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	$(call cmake_build,build-fuzz)
	sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The program against a plain C floor program, dynamic and static builds,
# and what a wait for input costs each line reader.
bench:
	$(call ensure,$(BENCH_NEEDS))
	@for kind in dynamic static standard; do \
	  static=OFF; [ $$kind = static ] && static=ON; \
	  reader=auto; [ $$kind = standard ] && reader=standard; \
	  cmake -S . -B build-bench-$$kind -DCMAKE_BUILD_TYPE=Release \
	    -DBUILD_TESTING=OFF -DBRACKET_CHECK_BENCH=ON \
	    -DBRACKET_CHECK_STATIC=$$static -DBRACKET_CHECK_READER=$$reader \
	    $(CMAKE_FLAGS) >/dev/null && \
	  $(call cmake_build,build-bench-$$kind) >/dev/null || exit 1; \
	done
	@echo "$$(c++ --version | head -n 1); $$(cc --version | head -n 1); -O3"
	@for kind in dynamic static; do \
	  sh tests/binary.sh build-bench-$$kind/bracket-check $$(find \
	    build-bench-$$kind/CMakeFiles/bracket_core.dir \
	    build-bench-$$kind/CMakeFiles/line_reader.dir \
	    build-bench-$$kind/CMakeFiles/bracket-check.dir -name '*.o') || exit 1; \
	done; \
	echo "binaries: no shared library but libc, nothing run before or after main"
	@for kind in dynamic static; do \
	  echo; echo "== $$kind build"; \
	  build-bench-$$kind/bench/bench build-bench-$$kind/bracket-check \
	    build-bench-$$kind/bench/floor $(BENCH_RUNS) || exit 1; \
	done
	@echo; echo "== waiting for input"; \
	build-bench-dynamic/bench/bench --wait \
	  build-bench-dynamic/bracket-check build-bench-standard/bracket-check

# The program for 32-bit x86, by Debian's cross compiler: the build itself
# proves that file offsets are 64-bit there. (It cannot run on a kernel
# without 32-bit support.)
cross-i686:
	$(call ensure,$(CROSS_NEEDS))
	cmake -S . -B build-i686 -DCMAKE_SYSTEM_NAME=Linux \
	  -DCMAKE_SYSTEM_PROCESSOR=i686 -DCMAKE_CXX_COMPILER=i686-linux-gnu-g++ \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	$(call cmake_build,build-i686) --target bracket-check
	@readelf -h build-i686/bracket-check | grep -q 'Class: *ELF32' && \
	  readelf -h build-i686/bracket-check | grep -q 'Machine: *Intel 80386' && \
	  echo "build-i686/bracket-check: a 32-bit x86 program, with 64-bit file offsets"

# The program for 64-bit Windows, by Debian's MinGW-w64 cross compiler:
# build-windows/bracket-check.exe, which carries its C++ runtime.
cross-windows:
	$(call ensure,$(WINDOWS_NEEDS))
	cmake -S . -B build-windows -DCMAKE_SYSTEM_NAME=Windows \
	  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	$(call cmake_build,build-windows) --target bracket-check

# The suite's cases that apply to a Windows console program, against that
# build, under wine: a harness built here runs it through a launcher. Wine
# gets a prefix in the harness's build folder, set up and let settle first,
# and one wineserver that stays for the whole run, so that each run of the
# program takes a fraction of a second.
windows_prefix = $(call quote,$(CURDIR)/build-windows-tests/wineprefix)
test-windows: cross-windows
	$(call ensure,$(TEST_WINDOWS_NEEDS))
	cmake -S . -B build-windows-tests -DCMAKE_BUILD_TYPE=Release \
	  -DBRACKET_CHECK_WINDOWS_PROGRAM=$(call quote,$(CURDIR)/build-windows/bracket-check.exe) \
	  $(CMAKE_FLAGS)
	$(call cmake_build,build-windows-tests)
	WINEPREFIX=$(windows_prefix) WINEDEBUG=-all wine wineboot -i </dev/null >/dev/null 2>&1
	WINEPREFIX=$(windows_prefix) wineserver -w
	WINEPREFIX=$(windows_prefix) wineserver -p; \
	  status=0; { $(call run_suite,build-windows-tests); } || status=$$?; \
	  WINEPREFIX=$(windows_prefix) wineserver -k; exit $$status

# The Debian route: the committed tree packaged as dh does it with
# --buildsystem=cmake, with every hardening flag, its whole suite run by
# dh_auto_test (see tests/debian.sh).
test-debian:
	$(call ensure,$(DEBIAN_NEEDS))
	sh tests/debian.sh

# All of the above on a fresh minimal Debian root of RELEASE, as a newcomer
# would run it (Linux; needs root; see tests/fresh.sh).
test-fresh:
	$(call ensure,debootstrap:debootstrap)
	sh tests/fresh.sh $(RELEASE)

# DESTDIR, when given, is passed on to cmake in the environment.
install:
	$(call ensure,$(RUN_NEEDS))
	$(configure)
	$(configure_command)
	$(call cmake_build,$(build_dir)) --target bracket-check
	cmake --install $(build_dir) --prefix $(call quote,$(prefix))

uninstall:
	$(call ensure,$(RUN_NEEDS))
	$(configure)
	$(configure_command) >/dev/null
	cmake -D PREFIX=$(call quote,$(prefix)) -P $(call quote,$(BUILD)/uninstall.cmake)

# Each build folder of this project, BUILD among them, the Debian route's
# folder, and on Linux the fresh-machine check's folder once nothing is
# mounted in it; nothing else, whatever BUILD names.
clean:
	@$(build_folders); first=1; \
	for dir in $(build_dir) build build-*; do \
	  if [ -z "$$first" ] && [ "$$dir" = $(build_dir) ]; then continue; fi; \
	  first=; \
	  [ -d "$$dir" ] || continue; \
	  if [ "$$dir" = build-fresh ]; then \
	    if grep -q " $$(cd "$$dir" && pwd -P)/" /proc/self/mounts; then \
	      echo "left $$dir: something is mounted in it" >&2; continue; \
	    fi; \
	    echo "rm -rf --one-file-system $$dir" >&2; \
	    rm -rf --one-file-system "$$dir"; continue; \
	  fi; \
	  if ! ours "$$dir" && [ "$$dir" != build-debian ]; then \
	    [ "$$dir" = $(build_dir) ] && \
	      echo "left $$dir: not a build folder of this project" >&2; \
	    continue; \
	  fi; \
	  echo "rm -rf '$$dir'" >&2; \
	  rm -rf "$$dir"; \
	done
