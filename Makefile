# The two commands of the README, and the steps they are made of.
#   make run    install, build and run the game
#   make test   install, build and run every test (plain and sanitizer builds)

JOBS ?= $(shell nproc)
GEN  := -G Ninja
# Without a screen, the game draws offscreen.
ifeq ($(DISPLAY)$(WAYLAND_DISPLAY),)
export SDL_VIDEODRIVER ?= offscreen
endif
export ALSOFT_DRIVERS ?= null
# Builds from any clone of the project share one compiler cache.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps build build-asan run test test-release test-asan clean

deps:
	bash scripts/install-deps

build/release/build.ninja:
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release

build/asan/build.ninja:
	cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DFW_SANITIZE=ON -DFW_BENCH=OFF

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

build-asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

run: build
	bash scripts/run-game build/release $(ARGS)

test-release: build
	cd build/release && ctest -j $(JOBS) --output-on-failure

test-asan: build-asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -j $(JOBS) --output-on-failure

test: test-release test-asan

clean:
	rm -rf build
