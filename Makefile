# The two commands a newcomer runs: `make play` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_ARGS ?=

.PHONY: all deps build play test test-release test-asan test-fuzz bench package format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release --parallel $(JOBS)

play: build
	bash scripts/play.sh $(PLAY_ARGS)

test: test-release test-asan test-fuzz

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

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
