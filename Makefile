# Front door of the project. `make demo` and `make test` do all set-up on a fresh machine.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
RELEASE_BUILD ?= build-release
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
PREFIX      ?= /usr/local
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages, installed when missing (as root): the program needs only the first
# list; the tests need the second too (GoogleTest, and the tools of the manual-page and
# Debian-package tests: cpack's DEB generator needs file). `make deps` installs both.
BUILD_PACKAGES = cmake g++ make
TEST_PACKAGES  = libgtest-dev dpkg-dev file groff man-db lintian
BENCH_PACKAGES = libbenchmark-dev
FUZZ_PACKAGES  = clang libclang-rt-dev

# The project's own builds treat warnings as errors (a plain cmake configure does not).
CONFIGURE = cmake -S . -DREF2ZEM_WERROR=ON
# The first configure of the build folder leaves the tests out, so that building the
# program needs no GoogleTest; `make test` turns them on, and they stay on.
BUILD_TESTS_AT_FIRST = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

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
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and the Release build most
# users make.
test: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-release

test-asan: deps
	$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DREF2ZEM_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-release: deps
	$(CONFIGURE) -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS)

# Builds only the program, and needs only what building it needs.
demo: build-deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(BUILD_TESTS_AT_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target ref2zem
	@scripts/demo $(BUILD)/ref2zem examples/sample.ref

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt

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

# Distribution: removal of what `make install` installed, and the Debian package.
DIST_PACKAGES = dpkg-dev file

.PHONY: uninstall package

# Removes the files the last `make install` installed, under the DESTDIR given here.
# `make install` keeps its own copy of CMake's install_manifest.txt, because cpack
# rewrites that file with the package's paths (/usr/bin/ref2zem...), which are not ours
# to remove.
uninstall:
	@test -f $(BUILD)/installed_files.txt || { echo "nothing to uninstall: no $(BUILD)/installed_files.txt from make install" >&2; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  f="$(DESTDIR)$$f"; \
	  if [ -e "$$f" ] || [ -L "$$f" ]; then echo "removing $$f"; rm -f -- "$$f"; fi; \
	done < $(BUILD)/installed_files.txt

package: build
	@scripts/ensure-packages $(DIST_PACKAGES)
	cd $(BUILD) && cpack -G DEB
	@ls -1 "$$(cd $(BUILD) && pwd)"/ref2zem_*.deb
