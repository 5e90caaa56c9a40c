# The two commands of README.md: `make` builds everything and runs the demo; `make test` runs
# every test. CMake presets do the work (CMakePresets.json).
.PHONY: all demo build test deps host host-asan win32 win64 fuzz-build fuzz clean

all: demo

deps:
	@scripts/deps.sh

host host-asan win32 win64: deps
	cmake --preset $@ >/dev/null
	cmake --build --preset $@

build: host win32 win64

# The road of one event on the simulated board first, then the panel and setup on the simulation.
demo: build
	build/host/tools/vextdemo
	@echo
	tools/demo.sh build/host

# The fuzz targets are built with clang; their tests replay the kept inputs, they do not fuzz.
fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

# Each preset runs two or four tests at a time (CMakePresets.json), all presets at once
# (scripts/run-tests.sh), which builds host-asan first; the time of each is printed.
test: build
	@scripts/run-tests.sh

# Fuzzes each target for FUZZ_SECONDS (only those in FUZZ_TARGETS, when given): new inputs go
# to build/fuzz/corpus, failures to build/fuzz/crashes.
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=
fuzz: fuzz-build
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
