# The two commands of the README: `make play` and `make check`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
ARGS ?=

.PHONY: play check deps build build-asan test test-asan format check-format clean

# Every C++ file of the tree that clang-format keeps formatted.
FORMATTED = find src server tools tests bench \( -name '*.cpp' -o -name '*.h' \) -print0

deps:
	@scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAME_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGAME_WERROR=ON -DGAME_SANITIZE=ON -DGAME_BENCH=OFF

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

play: build
	./$(BUILD)/game $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

check: check-format test test-asan

# Fails, naming each file and line, when a file is not as `make format` would leave it.
check-format: deps
	$(FORMATTED) | xargs -0 clang-format --dry-run -Werror

format:
	$(FORMATTED) | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
