# A thin layer over CMake. Every target installs what it needs first.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESET ?= dev

.PHONY: deps configure build web serve test test-clang fuzz run play screenshots reference-pictures bench bench-web asan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# The web app (WebAssembly + WebGL) in build/web/site/: the art and clips come from the
# native build, the program from the web toolchain; prints every file with its gzip size.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target art clips
	@$(WEB_ENV) emcmake cmake -S . -B build/web/wasm -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build build/web/wasm -j $(JOBS)
	@node tools/web/site.mjs --native build/$(PRESET) --wasm build/web/wasm --out build/web/site

# Serves the web app; HOST=0.0.0.0 serves it to phones on the same network.
HOST ?= 127.0.0.1
PORT ?= 8080
serve: web
	@node scripts/serve.mjs --root build/web/site --host $(HOST) --port $(PORT)

# Configure, build and run every test (the browser tests on the web app among them), then
# the tests again as clang builds them optimised with NDEBUG (test-clang; not under the
# sanitizers), then each fuzz harness for a short while, so that a loader regression shows.
test: build web
	@ctest --preset $(PRESET) -j $(JOBS)
	@$(if $(filter asan,$(PRESET)),,$(MAKE) test-clang)
	@scripts/fuzz $(FUZZ_SMOKE_SECONDS)

# The clang-release preset: clang++, optimised, NDEBUG (the release window's own checks and
# messages), every test but the browser tests.
test-clang: deps
	@cmake --preset clang-release >/dev/null
	@cmake --build --preset clang-release -j $(JOBS)
	@ctest --preset clang-release -j $(JOBS)

# The loaders' fuzz harnesses (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 15
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The replay runner on the bundled demo input; prints the trace.
run: build
	@build/$(PRESET)/escape-room --headless --input assets/scene/demo.txt --trace -

# The game in a window (optimised build).
play: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target escape-room
	@build/release/escape-room

# Screenshots of the walkthrough played in a real window under Xvfb, in build/screenshots/,
# and the README's small pictures in docs/; then the picture play (tests/pictures) in the
# window and in the browser as a phone, in build/screenshots/pictures/: window/, browser/
# and compared/ (window | browser | difference), and the same with the MP4 clips.
screenshots: build web
	@mkdir -p build/screenshots
	@scripts/screenshots build/$(PRESET)/escape-room build/screenshots
	@cd tests/web && ESCAPE_ROOM_BINARY=$(CURDIR)/build/$(PRESET)/escape-room PICTURE_DIR=$(CURDIR)/build/screenshots/pictures \
	  node --test pictures.test.mjs
	@echo "pictures side by side: build/screenshots/pictures/compared/ (and compared-mp4/)"

# The window's reference pictures (tests/pictures/README.md): each moment's frame found in
# the replay runner's trace of tests/pictures/play.txt, into tests/pictures/moments.json, and
# the window's picture of it, halved, beside it. Only on purpose: look at them before
# committing them.
reference-pictures: build
	@node scripts/reference-pictures.mjs build/$(PRESET)

# Benchmarks, in an optimised build; then the window against a bare SDL2 + GLES2 program
# under Xvfb (bench/window.py), and the headless runner's whole process against an empty
# program (bench/headless.py).
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench_*; do echo "== $$b"; $$b; done
	@echo "== bench/window.py"; python3 bench/window.py --json build/release/window-bench.json
	@echo "== bench/headless.py"; python3 bench/headless.py --json build/release/headless-bench.json

# The web app's benchmark: bytes and time to the first frame beside a bare WebGL page,
# wasm heap, CPU time per frame; then Lighthouse's mobile audit of both (bench/web/lighthouse.mjs,
# Lighthouse pinned in bench/web/package.json).
bench-web: web
	@$(WEB_ENV) node bench/web/bench.mjs
	@[ -d bench/web/node_modules/lighthouse ] && [ bench/web/node_modules/.package-lock.json -nt bench/web/package-lock.json ] || \
	  (cd bench/web && npm ci --no-audit --no-fund --loglevel=error)
	@node bench/web/lighthouse.mjs

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build
