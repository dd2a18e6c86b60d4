// The server's check of a ranking entry: the busy 60-second play of tests/fixtures/replays (the
// benchmark bot's: a chain traced every few frames, every bomb tapped, about 400 chains) played
// again headless from its record to the end of the play. The budget is 50 ms of one core a play
// (the CPU column). The counters give the play's frames and events and the record's size on the
// wire (base64).
//
//   build/bench/bench_verify
#include <benchmark/benchmark.h>

#include <string>

#include "platform/log.h"
#include "platform/random.h"
#include "puzzle/play_record.h"
#include "puzzle/play_verify.h"
#include "puzzle/replay.h"

namespace {

PlayRecord::Record BusyPlay() {
    std::string error;
    auto loaded = PuzzleReplay::LoadFile(std::string(GAME_TEST_FIXTURES) + "/replays/busy_play.txt", &error);
    if (!loaded) return {};
    PlayRecord::Record r = loaded->record;
    r.setup.seed = platform::RandomSource(12).State();
    return r;
}

void BM_VerifyBusyPlay(benchmark::State& state) {
    platform::SetLogQuiet(true);
    const PlayRecord::Record record = BusyPlay();
    const std::string wire = PlayRecord::ToBase64(PlayRecord::Encode(record));
    PlayVerify::Outcome out;
    for (auto _ : state) {
        // As the server gets it: from the form field's text to the outcome.
        auto bytes = PlayRecord::FromBase64(wire);
        auto r = bytes ? PlayRecord::Decode(*bytes) : std::nullopt;
        if (!r) {
            state.SkipWithError("the record does not read back");
            return;
        }
        out = PlayVerify::Replay(*r);
        benchmark::DoNotOptimize(out.score);
    }
    if (!out.finished) state.SkipWithError(("the replay did not finish: " + out.error).c_str());
    state.counters["score"] = out.score;
    state.counters["frames"] = static_cast<double>(out.frames);
    state.counters["events"] = static_cast<double>(record.events.size());
    state.counters["wire_bytes"] = static_cast<double>(wire.size());
    platform::SetLogQuiet(false);
}
BENCHMARK(BM_VerifyBusyPlay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
