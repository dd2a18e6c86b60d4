// The heroine's lines: generating every voice clip of the three line sets (the build step), and
// the frame cost of a line being typed, whose mouth reads the voice channel's last 1024 samples
// every step.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.h"
#include "platform/resources.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "support/harness.h"
#include "tables/message_set.h"
#include "voices.h"

using namespace platform;

namespace {

// Every voice of the three sets, one after the other on one core (the build runs them in parallel).
void BM_GenerateAllVoices(benchmark::State& state) {
    size_t clips = 0;
    double seconds = 0;
    for (auto _ : state) {
        clips = 0;
        seconds = 0;
        for (const char* heroine : {"rupina", "nerika", "yunon"}) {
            std::string error;
            std::vector<message_set::VoiceRow> rows;
            auto text = Resources::Resolve(std::string("Lines/") + heroine + ".tsv");
            auto content = ReadWholeFile(text);
            if (!content || !message_set::Parse(*content, text, &error, &rows)) {
                state.SkipWithError("the lines files cannot be read");
                return;
            }
            for (const auto& row : rows) {
                synth::VoiceParams p = synth::HeroineVoice(heroine);
                p.syllables = row.reading;
                AudioClip clip = synth::MakeVoice(p, row.voice);
                seconds += clip.length();
                ++clips;
            }
        }
    }
    state.counters["clips"] = static_cast<double>(clips);
    state.counters["voice_seconds"] = seconds;
}
BENCHMARK(BM_GenerateAllVoices)->Unit(benchmark::kMillisecond)->Iterations(1);

// One engine frame of the home screen's heroine typing a line (her controller alone, the rest of
// the scene empty): the cost the mouth adds to a frame.
void BM_TypingFrame(benchmark::State& state) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(2);
    GameObject* o = h.engine().CreateObject("Heroine");
    GameObject* box = h.engine().CreateObject("Box", o);
    auto* text = box->AddComponent<Text>();
    auto* c = o->AddComponent<PuzzleCharactorController>();
    c->puzzleScene = false;
    c->messageBox = box;
    c->messageText = text;
    c->chara = 1;
    h.Step();
    for (auto _ : state) {
        if (!c->CheckDispMessage()) {
            state.PauseTiming();
            c->SetSelectMenuVoiceText(false);
            state.ResumeTiming();
        }
        h.Step();
    }
}
BENCHMARK(BM_TypingFrame)->Unit(benchmark::kMicrosecond);

// The same frame with nobody speaking, to read the difference against.
void BM_SilentFrame(benchmark::State& state) {
    test::Harness h;
    h.BootGame("Gallery");
    h.Step(2);
    for (auto _ : state) h.Step();
}
BENCHMARK(BM_SilentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
