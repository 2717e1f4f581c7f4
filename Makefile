# make demo: build, then show a small product pattern in Octave. make test: every test, built
# and run whatever an earlier configure of BUILD left in its cache (the tests and the Octave
# modules are switched on for it), failing when no test ran.
# make fuzz: the libFuzzer targets (fuzz/), built in build-fuzz, each run FUZZ_SECONDS on its corpus;
# an input past FUZZ_TIMEOUT seconds (default 30) is a finding, one past FUZZ_SLOW (default 5) is
# listed in the summary (fuzz/run.sh).
# They install the Debian packages they need when they are missing (as root).
BUILD ?= build
CMAKE_FLAGS ?=
# The options make test always switches on.
TEST_FLAGS = -DSPK_BUILD_TESTS=ON -DSPK_BUILD_MODULES=ON
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_TIMEOUT ?= 30
FUZZ_SLOW ?= 5
FUZZ_PACKAGES = cmake make clang-14 libclang-rt-14-dev
OCTAVE = octave-cli --no-gui --norc --quiet --no-history
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local

.PHONY: all deps test-deps build test demo bench bench-deps fuzz fuzz-coverage clean dist install mex check-package check-consumer

all: build

# The Debian packages of what this configure builds (scripts/build-packages reads the flags, then
# the cache of BUILD): no libgtest-dev or libbenchmark-dev when the tests or benchmarks are off.
deps:
	@scripts/ensure-packages $$(scripts/build-packages $(BUILD) $(CMAKE_FLAGS))

test-deps:
	@scripts/ensure-packages $$(scripts/build-packages $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-ctest $(BUILD)

demo: build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('mfiles'); addpath('examples'); demo_product; disp(''); ok = demo_contraction(); disp(''); ok = demo_grid() && ok; disp(''); ok = demo_two_site() && ok; disp(''); ok = demo_regroup() && ok; exit(~ok)"

bench-deps:
	@scripts/ensure-packages libsuitesparse-dev libgraphblas-dev libeigen3-dev python3-scipy gnuplot-nox

bench: bench-deps build
	$(BUILD)/bench/bench_peers | tee $(BUILD)/bench_peers.txt
	bench/plot_peers.sh $(BUILD)/bench_peers.txt $(BUILD)/peers_w1.png
	for b in pattern grid values multifactor rows; do \
	  $(BUILD)/bench/bench_$$b --benchmark_enable_random_interleaving=true; done
	$(OCTAVE) --eval "addpath('bench'); octave_ratios('$(BUILD)/octave-native'); octave_ratios('$(BUILD)/octave')"
	$(OCTAVE) --eval "addpath('bench'); octave_product('$(BUILD)/octave-native'); octave_product('$(BUILD)/octave')"
	$(OCTAVE) --eval "addpath('bench'); octave_product_calls('$(BUILD)/octave-native')"
	$(OCTAVE) --eval "addpath('bench'); octave_mtimes('$(BUILD)/octave-native'); octave_mtimes('$(BUILD)/octave', 'parts', {'mtimes'})"
	$(OCTAVE) --eval "addpath('bench'); addpath('mfiles'); octave_bond2('$(BUILD)/octave-native')"
	$(OCTAVE) --eval "addpath('bench'); octave_multifactor('$(BUILD)/octave-native', 7)"
	$(OCTAVE) --eval "addpath('bench'); octave_to_sparse('$(BUILD)/octave-native')"
	$(OCTAVE) --eval "addpath('bench'); octave_converters('$(BUILD)/octave-native')"
	$(OCTAVE) --eval "addpath('bench'); octave_row_threads('$(BUILD)/octave-native')"
	$(OCTAVE) --eval "addpath('bench'); octave_memory('$(BUILD)/octave-native')"

fuzz:
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	JOBS=$(JOBS) FUZZ_TIMEOUT=$(FUZZ_TIMEOUT) FUZZ_SLOW=$(FUZZ_SLOW) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# make fuzz-coverage: the fuzz targets again with source-based coverage in FUZZ_COV_BUILD, each
# replaying its seeds and what make fuzz found in FUZZ_BUILD; prints the per-file report and the
# lines of core/ and gateway/ no target reaches (FUZZ_COV_BUILD/uncovered.txt).
FUZZ_COV_BUILD ?= build-fuzz-cov
fuzz-coverage:
	@scripts/ensure-packages $(FUZZ_PACKAGES) llvm-14
	cmake -S fuzz -B $(FUZZ_COV_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DFUZZ_COVERAGE=ON
	cmake --build $(FUZZ_COV_BUILD) -j $(JOBS)
	JOBS=$(JOBS) fuzz/coverage.sh $(FUZZ_COV_BUILD) $(FUZZ_BUILD)

# make dist: the Octave package $(BUILD)/spk-<version>.tar.gz (pkg install builds its modules).
# make install: the kernels, headers, CMake package and modules under PREFIX (cmake --install).
# make mex: the modules built in Octave by mfiles/spk_build.m into $(BUILD)/mex.
# make check-package / check-consumer: the package installed, loaded and tested in a temporary
# Octave prefix; the installed tree used by examples/consumer through find_package(spk).
dist:
	@scripts/make-dist $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

mex:
	@scripts/ensure-packages octave-dev
	$(OCTAVE) --eval "addpath('mfiles'); spk_build('$(BUILD)/mex')"

check-package: dist
	@scripts/check-package $(BUILD)/spk-$$(sed -n 's/^Version: *//p' DESCRIPTION).tar.gz

check-consumer: build
	@JOBS=$(JOBS) scripts/check-consumer $(BUILD)

clean:
	rm -rf $(BUILD)
