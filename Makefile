# The two commands of the README: `make play` and `make check`.
# JOBS: compile jobs at once (default: every core).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# PREFIX: where `make install` puts the game (and `make uninstall` removes it from).
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FMA_BUILD ?= build-fma
FUZZ_SECONDS ?= 30
ARGS ?=

.PHONY: play check deps build build-game build-asan test test-asan fuzz check-fma format check-format clean \
	install uninstall

# Every C++ file of the tree that clang-format keeps formatted.
FORMATTED = find src server tools tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0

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

# Only what the game needs: the program and its generated sound (no test, no benchmark).
build-game: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target game game_audio

play: build-game
	./$(BUILD)/game $(ARGS)

# The programs, the resources, the menu entry, its icon and the AppStream metadata under PREFIX.
install: build-game
	cmake --build $(BUILD) -j $(JOBS) --target game-save game-server
	cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	scripts/uninstall.sh "$(PREFIX)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The scenario reader and the play record reader under libFuzzer (clang), for FUZZ_SECONDS each;
# a crash or a broken promise of a reader fails, and its input is left in $(FUZZ_BUILD)/.
fuzz: deps
	mkdir -p $(FUZZ_BUILD)/corpus
	clang++ -std=c++20 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
	  fuzz/fuzz_scenario.cpp src/story/scenario_reader.cpp -o $(FUZZ_BUILD)/fuzz_scenario
	cp resources/Scenarios/*.txt resources/Scenarios/ScenarioList.tsv $(FUZZ_BUILD)/corpus/
	./$(FUZZ_BUILD)/fuzz_scenario -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -dict=fuzz/scenario.dict -artifact_prefix=$(FUZZ_BUILD)/ -print_final_stats=1 $(FUZZ_BUILD)/corpus
	@# The play record reader with the server's checks before a replay (once the game records its
	@# plays), seeded with a record the game wrote (the fixed busy play) and led by the record's
	@# magic and the zlib stream heads.
	if [ -f src/puzzle/play_verify.h ]; then \
	  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc -I. \
	    fuzz/fuzz_play_record.cpp src/puzzle/play_record.cpp server/play/record_checks.cpp -lz \
	    -o $(FUZZ_BUILD)/fuzz_play_record && \
	  mkdir -p $(FUZZ_BUILD)/record-corpus && cp fuzz/busy_play.rec $(FUZZ_BUILD)/record-corpus/ && \
	  ./$(FUZZ_BUILD)/fuzz_play_record -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -dict=fuzz/play_record.dict -artifact_prefix=$(FUZZ_BUILD)/ -print_final_stats=1 \
	    $(FUZZ_BUILD)/record-corpus; \
	fi

# The replay checks in a build with fused multiply-add (clang, -march=x86-64-v3): a play comes out
# the same there too. Only what those checks need is built. Skipped on a machine without FMA.
$(FMA_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FMA_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-march=x86-64-v3 -DGAME_BENCH=OFF

check-fma: deps
	@if grep -qw fma /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo; then \
	  $(MAKE) --no-print-directory $(FMA_BUILD)/CMakeCache.txt && \
	  cmake --build $(FMA_BUILD) -j $(JOBS) --target game test_puzzle && \
	  cd $(FMA_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^(PuzzleReplay|PlayRecord|PlayVerify)|ClearPoints'; \
	else echo "check-fma: this machine has no FMA and AVX2; skipped"; fi

check: check-format test test-asan fuzz check-fma

# Fails, naming each file and line, when a file is not as `make format` would leave it, or when
# the game or the server keeps mutable state for the whole process outside the running game's
# services (scripts/check-state.sh; what may stay is in scripts/state-allow.txt, with the reason).
check-format: deps
	$(FORMATTED) | xargs -0 clang-format --dry-run -Werror
	scripts/check-state.sh

format:
	$(FORMATTED) | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FMA_BUILD)
