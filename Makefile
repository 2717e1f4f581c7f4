# make demo: build, then show a small product pattern in Octave. make test: every test.
# Both install the Debian packages they need when they are missing (as root).
BUILD ?= build
CMAKE_FLAGS ?=
PACKAGES = cmake g++ make libgtest-dev libbenchmark-dev octave-dev
JOBS ?= $(shell nproc)
OCTAVE = octave-cli --no-gui --norc --quiet --no-history

.PHONY: all deps build test demo bench clean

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
	for b in $(BUILD)/bench/bench_*; do $$b --benchmark_enable_random_interleaving=true; done
	$(BUILD)/bench/check_cost

clean:
	rm -rf $(BUILD)
