# A thin layer over CMake. Every target installs what it needs first.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= dev

.PHONY: deps configure build test run play screenshots bench asan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Configure, build and run every test.
test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The replay runner on the bundled demo input; prints the trace.
run: build
	@build/$(PRESET)/escape-room --headless --input assets/scene/demo.txt --trace -

# The game in a window (optimised build).
play: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target escape-room
	@build/release/escape-room

# Screenshots of the walkthrough played in a real window under Xvfb, in build/screenshots/.
screenshots: build
	@mkdir -p build/screenshots
	@scripts/screenshots build/$(PRESET)/escape-room build/screenshots

# Benchmarks, in an optimised build.
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench_*; do echo "== $$b"; $$b; done

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build
