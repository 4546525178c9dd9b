# The two commands a newcomer runs: `make play` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_ARGS ?=
PLAY_WEB_ARGS ?=

.PHONY: all deps build play test test-release test-asan test-fuzz test-web bench package format clean \
	web play-web

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release --parallel $(JOBS)

play: build
	bash scripts/play.sh $(PLAY_ARGS)

test: test-release test-asan test-fuzz test-web

test-release: build
	ctest --preset release -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	ctest --preset asan -j $(JOBS)

# Every fuzz target a few seconds from its seeds (clang, libFuzzer); scripts/fuzz.sh runs them long.
test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS)
	ctest --preset fuzz -j $(JOBS)

bench: build
	bash scripts/bench.sh

# Debian packages of the release build: the game and each server, in build/release/packages.
package: build
	cmake --build --preset release --target package
	@ls -1 build/release/packages/*.deb

# The offline game as a web page in build/web (emscripten). The first run builds the web
# libraries into the user's cache (scripts/web-deps.sh); later runs reuse them.
web:
	@bash scripts/install-deps.sh --web
	EM_CACHE="$$(bash scripts/web-deps.sh --em-cache)" EM_FROZEN_CACHE= NODE_PATH=/usr/share/nodejs \
		cmake --preset web -DMIRVALO_WEB_LIBS="$$(bash scripts/web-deps.sh --prefix)" \
		-DMIRVALO_WEB_EM_CACHE="$$(bash scripts/web-deps.sh --em-cache)"
	cmake --build --preset web --parallel $(JOBS)

# The web page in headless chromium against the real servers and the desktop app (after
# test-release: the native build must exist).
test-web: test-release web
	bash tests/web/run.sh

# Serves build/web on 127.0.0.1 (PLAY_WEB_ARGS="--listen HOST:PORT" to choose).
play-web: web
	bash scripts/play-web.sh $(PLAY_WEB_ARGS)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
