# make demo: build, then show a small product pattern in Octave. make test: every test.
# make fuzz: the libFuzzer targets (fuzz/), built in build-fuzz, each run FUZZ_SECONDS on its corpus.
# They install the Debian packages they need when they are missing (as root).
BUILD ?= build
CMAKE_FLAGS ?=
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev octave-dev
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_PACKAGES = cmake make clang-14 libclang-rt-14-dev
OCTAVE = octave-cli --no-gui --norc --quiet --no-history

.PHONY: all deps build test demo bench fuzz clean

all: build

deps:
	@scripts/ensure-packages $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure

demo: build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('examples'); demo_product"

bench: build
	$(BUILD)/bench/bench_peers
	for b in pattern grid values multifactor rows; do \
	  $(BUILD)/bench/bench_$$b --benchmark_enable_random_interleaving=true; done
	$(OCTAVE) --eval "addpath('bench'); octave_ratios('$(BUILD)/octave-native'); octave_ratios('$(BUILD)/octave')"

fuzz:
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	JOBS=$(JOBS) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
