# `make run` and `make test` install what is missing, configure, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps deps-run configure build run server test test-windows bench clean fuzz package

all: build

deps:
	@bash scripts/install-deps

deps-run:
	@bash scripts/install-deps --run

# The benchmarks are built with the tests and each run once briefly (ctest
# -L bench), so that a change that breaks one, or stops it measuring, fails
# `make test`; `make bench` builds and runs them in Release.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DOVRIN_BUILD_BENCH=ON $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

# The tests and benchmarks are switched on here, also in a folder `make run` made.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DOVRIN_BUILD_TESTS=ON -DOVRIN_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Running needs none of the test tools: a build folder made here builds the
# program alone; one already configured is used as it is.
run: deps-run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DOVRIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target Ovrin app
	bash scripts/run-app $(BUILD)/bin/Ovrin

# The server alone, in $(BUILD)/bin/ovrin-server beside the program.
server: deps-run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DOVRIN_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target ovrin-server

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Debian packages of the app and the server: $(BUILD)/ovrin_*.deb, ovrin-server_*.deb.
package: build
	cd $(BUILD) && cpack

# The Win32 program and its tests: cross-compiled with mingw-w64, run under wine.
test-windows:
	@bash scripts/install-deps --windows
	cmake -S tests/host/win -B $(BUILD)-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
	cmake --build $(BUILD)-win -j $(JOBS)
	cd $(BUILD)-win && ctest --output-on-failure --timeout 420

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRIN_BUILD_TESTS=OFF -DOVRIN_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-win $(BUILD)-asan $(BUILD)-fuzz

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own build folder. Leak reports are off: Qt and fontconfig keep process-long
# caches that the leak checker would count; strict string checks are off too,
# since the system's xkbcommon hands strndup an unterminated buffer when a
# program connects to an X display. Every other finding fails the run.
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SAN_ENV := ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: test-asan
test-asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_C_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SAN_FLAGS)" $(CMAKE_FLAGS)
	$(SAN_ENV) cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600

# The three-device sync simulation over many seeds; minutes, so not in CI.
SOAK_SEEDS ?= 200
.PHONY: soak
soak: build
	OVRIN_SOAK_SEEDS=$(SOAK_SEEDS) QT_QPA_PLATFORM=offscreen $(BUILD)/tests/journal/journal_tests --gtest_filter='*SyncSimulation*'

# libFuzzer drivers for the food, training and markdown texts, settings.json,
# catalog messages and the text fields' editing, built with clang and
# sanitizers, then each run for FUZZ_SECONDS (0: build only). Not part of
# `make test`. Corpora are kept in $(BUILD)-fuzz/corpus (seeded from
# fuzz/seeds/<driver> where there is one), crashes in $(BUILD)-fuzz/crashes.
FUZZ_SECONDS ?= 60
FUZZERS = food training markdown settings message field http

fuzz:
	@bash scripts/install-deps --fuzz
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DOVRIN_BUILD_TESTS=OFF -DOVRIN_BUILD_FUZZ=ON
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers
	@set -e; if [ "$(FUZZ_SECONDS)" -gt 0 ]; then for f in $(FUZZERS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$f $(BUILD)-fuzz/crashes; echo "== $$f"; \
	  ASAN_OPTIONS=detect_leaks=0 $(BUILD)-fuzz/fuzz/$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) \
	    -dict=fuzz/$$f.dict -artifact_prefix=$(BUILD)-fuzz/crashes/$$f- $(BUILD)-fuzz/corpus/$$f \
	    $$(test -d fuzz/seeds/$$f && echo fuzz/seeds/$$f); \
	done; fi
