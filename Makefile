# The two commands of the README, and the steps they are made of.
#   make run    install, build and run the game (the runner and the carried
#               game only, with only the packages they need)
#   make test   install, build and run every test (plain and sanitizer builds),
#               the fuzz targets' repeatable run and the sanitizer build's
#               sweep of hostile numbers

JOBS ?= $(shell nproc)
GEN  := -G Ninja
# Without a screen, the game draws offscreen.
ifeq ($(DISPLAY)$(WAYLAND_DISPLAY),)
export SDL_VIDEODRIVER ?= offscreen
endif
export ALSOFT_DRIVERS ?= null
# Builds from any clone of the project share one compiler cache: paths under
# the clone are hashed relative to it, and the working folder (which the
# sanitizer build's debug information names) is left out of the hash.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

RELEASE := cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release

.PHONY: deps deps-run build build-asan build-run run test test-release test-asan fuzz-check sweep-asan clean

deps:
	bash scripts/install-deps all

deps-run:
	bash scripts/install-deps run

# The release build with the tests and benchmarks; a build folder that
# make run set up without them is switched over.
# The test builds treat every compiler warning as an error.
build: deps
	grep -qs '^FW_WERROR:BOOL=ON' build/release/CMakeCache.txt || $(RELEASE) -DFW_TESTS=ON -DFW_BENCH=ON -DFW_WERROR=ON
	cmake --build build/release -j $(JOBS)

build/asan/build.ninja:
	cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DFW_SANITIZE=ON -DFW_TESTS=ON -DFW_BENCH=OFF -DFW_WERROR=ON

build-asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

# Only what playing needs. A build folder that is set up already (with the
# tests or without) keeps its settings; a new one is set up without them.
build-run: deps-run
	test -f build/release/CMakeCache.txt || $(RELEASE) -DFW_TESTS=OFF -DFW_BENCH=OFF
	cmake --build build/release -j $(JOBS) --target fwrunner fwgame

run: build-run
	bash scripts/run-game build/release $(ARGS)

# The sweep of every built-in and built-in variable with numbers beyond every
# integer (tests/e2e/HostileNumbers_e2e_test.cpp) runs for far longer than a
# test case may: it is a step of its own, on the sanitizer build only
# (make sweep-asan), run last by make test.
SWEEP := FunctionSweep|VariableSweep

test-release: build
	cd build/release && ctest -j $(JOBS) --output-on-failure -E '$(SWEEP)'

# Leak checking does not follow loaded libraries' dynamic thread-local blocks:
# with the GL driver's worker threads alive at exit the checker's own tracer
# crashed now and then on a stale record of them (as in the runner processes
# the tests start, see tests/runner/RunnerProcess.h).
test-asan: build-asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -j $(JOBS) --output-on-failure -E '$(SWEEP)'

# The sweep, its batches side by side, each as the test environment runs it.
sweep-asan: build-asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
		FW_SOURCE_DIR=$(CURDIR) FW_BINARY_DIR=$(CURDIR)/build/asan FW_TEST_DATA=$(CURDIR)/tests/data \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp XDG_CACHE_HOME=$(CURDIR)/build/asan/test-cache \
		bash $(CURDIR)/scripts/run-sweep tests/test_e2e $(JOBS)

# Every fuzz target (clang, build/fuzz) over its seeds and then a fixed
# number of inputs from a fixed seed: the same inputs on every machine.
fuzz-check: deps
	FW_FUZZ_JOBS=$(JOBS) bash scripts/fuzz-smoke --repeatable

test: test-release test-asan fuzz-check sweep-asan

clean:
	rm -rf build
