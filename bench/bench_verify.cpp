// The server's check of a ranking entry: the busy 60-second play of tests/fixtures/replays (the
// benchmark bot's: a chain traced every few frames, every bomb tapped, about 400 chains) played
// again headless from its record to the end of the play. The budget is 50 ms of one core a play
// (the CPU column). The counters give the play's frames and events and the record's size on the
// wire (base64).
//
//   build/bench/bench_verify
//   build/bench/bench_verify --fingerprints=1-12   # no timing: the busy play's finger replayed on
//       each seed, with the play's state hashed after every frame; one line a seed (the outcome and
//       a hash of all the frame hashes), so that a change meant to make the replay faster can be
//       shown to leave every frame of every play as it was (compare the lines before and after)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Seeds as "1-12" or "3,5,9".
std::vector<uint64_t> Seeds(const std::string& text) {
    std::vector<uint64_t> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = part.find('-');
        const uint64_t from = std::strtoull(part.c_str(), nullptr, 10);
        const uint64_t to =
            dash == std::string::npos ? from : std::strtoull(part.c_str() + dash + 1, nullptr, 10);
        for (uint64_t s = from; s <= to; ++s) out.push_back(s);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

int Fingerprints(const std::string& seeds) {
    platform::SetLogQuiet(true);
    PlayRecord::Record record = BusyPlay();
    if (record.events.empty()) {
        std::fprintf(stderr, "the busy play does not read\n");
        return 1;
    }
    record.hashEvery = 1;
    for (uint64_t seed : Seeds(seeds)) {
        record.setup.seed = platform::RandomSource(seed).State();
        const PlayVerify::Outcome out = PlayVerify::Replay(record);
        uint64_t h = 0xCBF29CE484222325ULL;
        for (uint32_t v : out.hashes) h = (h ^ v) * 0x100000001B3ULL;
        std::printf(
            "seed %llu finished %d score %d pieces %d combo %d bombs %d blockers %d tickets %d frames %lld "
            "end %08x frame-hashes %zu %016llx\n",
            static_cast<unsigned long long>(seed), out.finished ? 1 : 0, out.score, out.clearPiece,
            out.maxCombo, out.bomUseCount, out.blockerVanishCount, out.tikectCount,
            static_cast<long long>(out.frames), out.stateHash, out.hashes.size(),
            static_cast<unsigned long long>(h));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--fingerprints=", 0) == 0)
            return Fingerprints(std::string(argv[i]).substr(15));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
