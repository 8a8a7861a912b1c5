# zarn: build, test and demo entry points.
#   make        build build/zarn
#   make test   set up, build with warnings as errors, run every test
#   make sanitize   the same tests under address and undefined-behaviour sanitizers
#   make demo   set up, build and run zarn on the bundled example site
#   make bench  release build, library benchmarks and the end-to-end benchmark
#   make fuzz   run every fuzz target for a while (clang and libFuzzer)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SAN_BUILD ?= build-sanitize
GIT_COMMIT := $(shell git rev-parse --short HEAD 2>/dev/null || echo -/-)
BUILD_DATE := $(shell date -u +%Y-%m-%d)
CMAKE_FLAGS ?=
RELEASE_FLAGS = -DZARN_VERSION=0.1.0 -DZARN_COMMIT=$(GIT_COMMIT) -DZARN_BUILD_DATE=$(BUILD_DATE)

.PHONY: all setup build test sanitize demo bench fuzz clean

all: build

setup:
	@scripts/setup

build:
	cmake -S . -B $(BUILD) $(RELEASE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: setup
	cmake -S . -B $(BUILD) -DZARN_WERROR=ON $(RELEASE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize: setup
	cmake -S . -B $(SAN_BUILD) -DZARN_WERROR=ON -DZARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

bench:
	@scripts/bench

# Runs every fuzz target for FUZZ_TIME seconds each (default 60) with libFuzzer.
# A longer campaign runs the targets side by side, for example 15 minutes each,
# twelve at once, compiled with eight jobs:
#   make fuzz FUZZ_TIME=900 FUZZ_JOBS=12 FUZZ_BUILD_JOBS=8
# Findings land in build-fuzz/work/<target>/crashes; scripts/fuzz lists them.
fuzz:
	@scripts/fuzz

demo: setup build
	@examples/run-demo $(BUILD)/zarn

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
