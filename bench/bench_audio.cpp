// The mixer's cost: one sound-card buffer (1024 frames, 23 ms at 44.1 kHz) with the game's three
// channels busy (looping music, overlapping effects at a raised pitch, a voice through a filtered
// group), and one silent-clock frame of 1/60 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"

namespace {

platform::AudioClipPtr Tone(double seconds, double hz, int rate) {
    auto clip = std::make_shared<platform::AudioClip>();
    clip->sampleRate = rate;
    for (long i = 0; i < std::lround(seconds * rate); ++i)
        clip->samples.push_back(0.3f * static_cast<float>(std::sin(6.283185307 * hz * i / rate)));
    return clip;
}

struct Scene {
    platform::AudioMixer mixer{44100, 2};
    platform::AudioSource music = mixer.CreateSource();
    platform::AudioSource effects = mixer.CreateSource();
    platform::AudioSource voice = mixer.CreateSource();
    explicit Scene(int count) : oneShots(count) {
        platform::AudioMixerGroup musicGroup = mixer.AddGroup("Music");
        platform::AudioMixerGroup voiceGroup = mixer.AddGroup("Voice");
        platform::AudioMixerSnapshot colour = mixer.AddSnapshot("Heroine");
        colour.Set(voiceGroup, {0.9f, 3000.0f});
        colour.TransitionTo(0.0f);
        music.setOutputAudioMixerGroup(musicGroup);
        voice.setOutputAudioMixerGroup(voiceGroup);
        music.setClip(Tone(40.0, 220.0, 22050));
        music.setLoop(true);
        music.Play();
        voice.setClip(Tone(60.0, 300.0, 22050));
        voice.setLoop(true);
        voice.Play();
        effects.setPitch(1.18f);
        Refire();
    }
    // Starts the one-shots again (each lasts 60 s of clip, about 50 s at the raised pitch).
    void Refire() {
        effects.Stop();
        for (int i = 0; i < oneShots; ++i) effects.PlayOneShot(bell);
    }
    int oneShots;
    platform::AudioClipPtr bell = Tone(60.0, 1568.0, 22050);
};

void BM_RenderDeviceBuffer(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<float> out(1024 * 2);
    int64_t n = 0;
    for (auto _ : state) {
        scene.mixer.Render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
        if (++n % 1000 == 0) {  // every 23 s of sound, before the one-shots end
            state.PauseTiming();
            scene.Refire();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RenderDeviceBuffer)->Arg(1)->Arg(8)->Arg(32);

void BM_AdvanceSilentFrame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    int64_t n = 0;
    for (auto _ : state) {
        scene.mixer.Advance(1.0 / 60.0);
        if (++n % 1200 == 0) {  // every 20 s of sound
            state.PauseTiming();
            scene.Refire();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 735);
}
BENCHMARK(BM_AdvanceSilentFrame)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
