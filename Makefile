# Front door of the project. `make demo` and `make test` do all set-up on a fresh machine.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
RELEASE_BUILD ?= build-release
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
PREFIX      ?= /usr/local
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages, installed when missing (as root): the program needs only the first
# list; the tests need the second too (GoogleTest; clang and its sanitizer runtime for the
# sanitizer build; the tools of the manual-page and Debian-package tests, where
# dpkg-buildpackage refuses to start without build-essential). `make deps` installs both.
BUILD_PACKAGES = cmake g++ make
TEST_PACKAGES  = libgtest-dev clang libclang-rt-dev build-essential debhelper dpkg-dev file \
                 groff man-db lintian
BENCH_PACKAGES = libbenchmark-dev
FUZZ_PACKAGES  = clang libclang-rt-dev

# The project's own builds treat warnings as errors (a plain cmake configure does not).
CONFIGURE = cmake -S . -DREF2ZEM_WERROR=ON
# The first configure of the build folder leaves the tests out, so that building the
# program needs no GoogleTest; `make test` turns them on, and they stay on.
BUILD_TESTS_AT_FIRST = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
# The sanitizer build uses clang, whose sanitizers are the reference ones, so that every
# `make test` also builds everything with a second compiler.
ASAN_CXX ?= clang++
# The Debian package does not depend on the build it is tested from: the first build's
# run builds and checks it, the other two leave it out.
NOT_THE_PACKAGE = -E '^debian_package$$'

.PHONY: all build build-deps deps test test-asan test-release demo install bench fuzz exhaustive clean

all: build

build-deps:
	@scripts/ensure-packages $(BUILD_PACKAGES)

deps:
	@scripts/ensure-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)

build: build-deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(BUILD_TESTS_AT_FIRST)
	cmake --build $(BUILD) -j $(JOBS)

# Three builds, each with every test: the optimised build with debugging information, the
# build under AddressSanitizer and UndefinedBehaviorSanitizer (with clang), and the Release
# build most users make. The Debian package is built and checked once, in the first.
test: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-release

test-asan: deps
	$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_BUILD_TYPE=Debug \
	  -DREF2ZEM_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) $(NOT_THE_PACKAGE)

test-release: deps
	$(CONFIGURE) -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS) $(NOT_THE_PACKAGE)

# Builds only the program, and needs only what building it needs.
demo: build-deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(BUILD_TESTS_AT_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target ref2zem
	@scripts/demo $(BUILD)/ref2zem examples/sample.ref

# Records what it installs, and which folders it creates, for `make uninstall`. PREFIX and
# DESTDIR reach the scripts through the environment, so a blank or a quote in them needs
# no quoting here.
export PREFIX DESTDIR
install: build
	scripts/install $(BUILD) "$$PREFIX"

# Throughput on a synthetic and a real-shaped input of 1,000,000 entries each (bench/README.md).
# Variables (on the command line or in the environment): BENCH_VARIANT=<revision or patch
# file> builds that variant with this build's configuration and compares it with the current
# tree, side by side, every output to /dev/null and to files (BENCH_BASELINE=<binary> compares
# with a ready binary instead; BENCH_INPUT_FROM=variant takes the synthetic input from the
# variant's generator), BENCH_RUNS (rounds, default 21 when comparing, else 11),
# BENCH_SCALING=0 skips the scaling run; e.g.
#   make bench JOBS=4 BENCH_VARIANT=11e8f0f BENCH_SCALING=0
bench: deps
	@scripts/ensure-packages $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DREF2ZEM_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@BENCH_JOBS='$(JOBS)' scripts/bench $(BENCH_BUILD)

# The checks over every binary32 bit pattern (suites named *Exhaustive, disabled in the
# ordinary run), on an optimised build; each check spreads its patterns over all cores.
EXHAUSTIVE_BUILD ?= build-exhaustive
exhaustive: deps
	cmake -S . -B $(EXHAUSTIVE_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(EXHAUSTIVE_BUILD) -j $(JOBS) --target ref2zem_tests
	$(EXHAUSTIVE_BUILD)/tests/ref2zem_tests --gtest_also_run_disabled_tests --gtest_filter='*Exhaustive*'

fuzz: deps
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREF2ZEM_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@echo "fuzz targets: $(FUZZ_BUILD)/fuzz/fuzz_*; run one with its corpus, e.g."
	@echo "  $(FUZZ_BUILD)/fuzz/fuzz_formula -max_total_time=600 fuzz/corpus/formula"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(EXHAUSTIVE_BUILD)

# Distribution: removal of what `make install` installed, the Debian package and the
# source tarball.
DIST_PACKAGES = $(BUILD_PACKAGES) build-essential debhelper dpkg-dev libgtest-dev file groff \
                man-db
VERSION := ${shell sed -n 's/^project(ref2zem VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt}

.PHONY: uninstall package dist

# Removes the files the last `make install` installed and the folders it created, under
# the DESTDIR given here.
uninstall:
	@scripts/uninstall $(BUILD)

# The Debian package, built by dpkg-buildpackage from the tracked files in a copy below
# build/package/, with the distribution's flags and the tests run as part of the build.
package:
	@scripts/ensure-packages $(DIST_PACKAGES)
	scripts/debian-package . $(BUILD)/package -j$(JOBS)
	@ls -1 "$$(cd $(BUILD)/package && pwd)"/*.deb

# The source tarball: the files of the last commit (HEAD), under ref2zem-<version>/.
dist:
	@mkdir -p $(BUILD)
	git archive --format=tar.gz --prefix=ref2zem-$(VERSION)/ -o $(BUILD)/ref2zem-$(VERSION).tar.gz HEAD
	@echo "$$(cd $(BUILD) && pwd)/ref2zem-$(VERSION).tar.gz (from HEAD; uncommitted changes are not in it)"
