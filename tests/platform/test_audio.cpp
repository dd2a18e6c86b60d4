// The mixer: play state in clock mode, pitch, one-shots, loops, volumes, groups, snapshots and the
// output tap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "platform/headless/headless_audio.h"

namespace platform {
namespace {

// Drives an AudioMixer and the sources made from it, and checks play state, clip positions,
// rendered samples and the output tap against values worked out by hand. The helpers build
// synthetic clips, render blocks of interleaved floats and measure the energy in a source's tap. A
// test sets up a source with a clip, starts it, then moves time by rendering frames, by Advance,
// which produces no samples, or through the headless device. Play state and positions change as
// that time passes, so checks depend on the exact order and size of the steps. Each test builds
// its own mixers, so no audio state carries over between tests.
constexpr double kPi = 3.14159265358979323846;

// A clip whose every sample is `value` (easy to check levels with).
AudioClipPtr Constant(double seconds, float value, int rate = 22050, std::string name = "dc") {
    // The sample count is the duration times the rate, rounded to the nearest whole: 0.2 s at the
    // default 22050 Hz gives 4410 samples. Tests that need one clip sample per mixer frame must
    // pass the mixer's own rate.
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = rate;
    clip->samples.assign(static_cast<size_t>(std::lround(seconds * rate)), value);
    return clip;
}

// The phase is computed afresh from the sample index instead of being accumulated, so a long clip
// gathers no phase error. The first sample is 0, so a tone starts without a jump.
AudioClipPtr Sine(double seconds, double hz, float amplitude, int rate = 44100) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "sine";
    clip->sampleRate = rate;
    for (long i = 0; i < std::lround(seconds * rate); ++i)
        clip->samples.push_back(amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / rate)));
    return clip;
}

// Returns interleaved samples: on a stereo mixer frame n sits at index 2n (left) and 2n + 1
// (right), so index 2000 is frame 1000. Rendering also moves the mixer's time on by `frames`,
// which later timing checks must count.
std::vector<float> RenderFrames(AudioMixer& mixer, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * mixer.channels());
    mixer.Render(out.data(), frames);
    return out;
}

// Adds up the energy of the newest `count` tap samples. The default channel 1 is the right side of
// a stereo mixer; a mono mixer has only channel 0, so pass it there, because an unknown channel
// reads as zeros.
double SumOfSquares(const AudioSource& source, int count = 1024, int channel = 1) {
    std::vector<float> samples(count);
    source.GetOutputData(samples, channel);
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return sum;
}

// The silent clock mixes nothing, yet a tap read at any moment holds what mixing would have
// sent, and the play state and positions follow exactly.
TEST(AudioMixerTest, TheSilentClockGivesTheTapsAndPositionsOfMixing) {
    // Both mixers get identical calls, and the comparisons further down are exact rather than
    // within a tolerance. The source lists are declared after the mixers, so they are destroyed
    // first.
    AudioMixer mixed(44100, 2), silent(44100, 2);
    std::vector<AudioSource> a, b;
    for (AudioMixer* m : {&mixed, &silent}) {
        auto& list = m == &mixed ? a : b;
        list.push_back(m->CreateSource());
        // At pitch 1.3 the 0.7 s clip lasts about 0.538 s, or 32.3 steps of 1/60 s. It is
        // therefore still playing at the check on frame 31 and over by the one on frame 40, which
        // covers both sides of its end.
        list.back().setClip(Sine(0.7, 440, 0.4f));
        list.back().setPitch(1.3f);
        list.back().Play();
        list.push_back(m->CreateSource());
        // This one-shot lasts 12 steps. The one added after step 8 lasts 6 more, so the two
        // overlap for a while and both are over by the check on frame 13.
        list.back().PlayOneShot(Sine(0.2, 660, 0.3f), 0.5f);
        list.push_back(m->CreateSource());  // silent throughout
    }
    for (int frame = 0; frame < 60; ++frame) {
        // 735 frames is exactly 1/60 s at 44100 Hz, so both mixers move by the same whole number
        // of frames.
        RenderFrames(mixed, 735);
        silent.Advance(735.0 / 44100);
        // The change comes between two steps, after frame 7 has been mixed, so both mixers must
        // apply it from the same sample on. Any call made on one list has to be mirrored on the
        // other.
        if (frame == 7) {
            a[1].PlayOneShot(Sine(0.1, 880, 0.2f));
            b[1].PlayOneShot(Sine(0.1, 880, 0.2f));
            a[0].setVolume(0.6f);
            b[0].setVolume(0.6f);
        }
        // Compares on frames 4, 13, 22, 31, 40, 49 and 58 only. The silent mixer thus runs several
        // steps between tap reads and has to account for what happened in them.
        if (frame % 9 != 4) continue;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].isPlaying(), b[k].isPlaying()) << "frame " << frame << " source " << k;
            EXPECT_EQ(a[k].time(), b[k].time()) << "frame " << frame << " source " << k;
            for (int channel = 0; channel < 2; ++channel) {
                std::vector<float> x(AudioSource::kOutputTapFrames), y(AudioSource::kOutputTapFrames);
                a[k].GetOutputData(x, channel);
                b[k].GetOutputData(y, channel);
                EXPECT_EQ(x, y) << "tap of source " << k << " channel " << channel << " at frame " << frame;
            }
        }
    }
    EXPECT_FALSE(b[0].isPlaying()) << "the main clip ended";
    EXPECT_EQ(mixed.framesElapsed(), silent.framesElapsed());
}

// Steps through the headless device instead of calling the mixer directly. Sixty steps of 735
// frames make 44100 mixer frames, while the clip holds 22050 samples, so the end must be found in
// seconds and not by comparing raw frame counts.
TEST(AudioMixerTest, ClockModeKeepsPlayingExactlyForTheClipLength) {
    AudioMixer mixer(44100, 2);
    HeadlessAudioDevice device(mixer);
    AudioSource source = mixer.CreateSource();
    source.setClip(Constant(1.0, 0.1f));  // 22050 Hz clip on a 44100 Hz mixer
    EXPECT_FALSE(source.isPlaying()) << "a clip that was only put on the channel";
    source.Play();
    int frames = 0;
    // The cap of 1000 steps turns a clip that never ends into a failed check instead of a hang.
    while (source.isPlaying() && frames < 1000) {
        device.Update(1.0 / 60.0);
        ++frames;
        if (frames == 30) {
            EXPECT_NEAR(source.time(), 0.5, 1e-4) << "time half way through";
        }
    }
    EXPECT_EQ(frames, 60) << "a 1 s clip stops on the 60th frame of 1/60 s";
    EXPECT_DOUBLE_EQ(source.time(), 0.0) << "a finished clip rewinds";
    EXPECT_EQ(mixer.framesElapsed(), 44100) << "frame fractions carry over, no drift";

    source.Play();
    // The steps are not whole frames: 0.999 s is 44055.9 frames and 1.001 s is 44144.1, which puts
    // the end at 44100 between them.
    device.Update(0.999);
    EXPECT_TRUE(source.isPlaying()) << "1 ms before the end";
    device.Update(0.002);
    EXPECT_FALSE(source.isPlaying()) << "1 ms after the end";
}

TEST(AudioMixerTest, PitchChangesLengthAndFrequency) {
    struct Case {
        float pitch;
        double expectedSeconds;
    };
    for (Case c : {Case{1.0f, 1.0}, Case{2.0f, 0.5}, Case{0.5f, 2.0}, Case{1.3f, 1.0 / 1.3}}) {
        AudioMixer mixer(44100, 2);
        AudioSource source = mixer.CreateSource();
        source.setClip(Constant(1.0, 0.1f));
        source.setPitch(c.pitch);
        source.Play();
        double seconds = 0;
        // The 1 ms step can overshoot the true end by up to one step, hence the tolerance of 1.5
        // ms. At pitch 1.3 the clip ends at 0.7692 s, which is noticed at 0.770 s.
        while (source.isPlaying() && seconds < 5) {
            mixer.Advance(0.001);
            seconds += 0.001;
        }
        EXPECT_NEAR(seconds, c.expectedSeconds, 0.0015) << "pitch " << c.pitch;
    }

    // A 441 Hz tone at pitch 2 crosses zero twice as often.
    auto crossings = [](float pitch) {
        // A mono mixer makes neighbouring floats neighbouring frames. In stereo, the comparison
        // below would set left against right.
        AudioMixer mixer(44100, 1);
        AudioSource source = mixer.CreateSource();
        source.setClip(Sine(1.0, 441.0, 0.5f));
        source.setPitch(pitch);
        source.Play();
        std::vector<float> out = RenderFrames(mixer, 4410);
        int count = 0;
        // Counts changes of sign between neighbours. Zero counts as non-negative, so a sample of
        // exactly 0 on the way through does not count twice. In 4410 frames, 441 Hz makes 44.1
        // cycles with two crossings each, about 88; the tolerance of 2 covers the partial cycles
        // at the ends.
        for (size_t i = 1; i < out.size(); ++i) count += (out[i - 1] < 0) != (out[i] < 0);
        return count;
    };
    EXPECT_NEAR(crossings(1.0f), 2 * 44.1, 2) << "zero crossings of 0.1 s at pitch 1";
    EXPECT_NEAR(crossings(2.0f), 4 * 44.1, 2) << "zero crossings of 0.1 s at pitch 2";
}

TEST(AudioMixerTest, OneShotsOverlapAndFollowTheChannelPitch) {
    // A mixer and clip rate of 1024 Hz keeps every time below an exact number of frames.
    AudioMixer mixer(1024, 1);
    AudioSource source = mixer.CreateSource();
    // The clip is 512 frames long. The first play covers frames 0 to 512 and the second, started
    // at 256, runs to 768.
    AudioClipPtr half = Constant(0.5, 0.25f, 1024);
    source.PlayOneShot(half);
    mixer.Advance(0.25);
    source.PlayOneShot(half);
    std::vector<float> out = RenderFrames(mixer, 8);
    EXPECT_NEAR(out[5], 0.5f, 1e-6) << "two one-shots sound together";
    // The 8 frames rendered above already moved time to 264, so this lands on frame 512, exactly
    // where the first play ends.
    mixer.Advance(0.25 - 8.0 / 1024);
    out = RenderFrames(mixer, 8);
    EXPECT_NEAR(out[5], 0.25f, 1e-6) << "the first ended, the second goes on";
    EXPECT_TRUE(source.isPlaying()) << "the second one-shot still sounds";
    // From frame 520 this adds 247 frames and reaches 767. The single frame that follows reaches
    // 768, the end of the second play.
    mixer.Advance(0.25 - 9.0 / 1024);
    EXPECT_TRUE(source.isPlaying()) << "one frame before the second one-shot ends";
    mixer.Advance(1.0 / 1024);
    EXPECT_FALSE(source.isPlaying()) << "both one-shots ended";

    // The channel's pitch applies to one-shots already sounding.
    source.PlayOneShot(half);
    // Uses up 128 of the 512 clip frames and leaves 384. At pitch 2 those take 192 mixer frames,
    // or 0.1875 s, which the next two steps of 0.1874 s and 0.0002 s bracket.
    mixer.Advance(0.125);
    source.setPitch(2.0f);
    mixer.Advance(0.1874);
    EXPECT_TRUE(source.isPlaying()) << "0.125 s at pitch 1 + 0.187 s at pitch 2 < 0.5 s of clip";
    mixer.Advance(0.0002);
    EXPECT_FALSE(source.isPlaying()) << "the rest of the clip went twice as fast";

    source.setPitch(1.0f);
    source.PlayOneShot(half);
    source.PlayOneShot(half);
    source.Stop();
    EXPECT_FALSE(source.isPlaying()) << "Stop ends the one-shots";
    out = RenderFrames(mixer, 10);
    EXPECT_EQ(out[5], 0.0f) << "nothing sounds after Stop";
}

TEST(AudioMixerTest, MainClipRestartsLoopsPausesAndStops) {
    AudioMixer mixer(44100, 2);
    AudioSource source = mixer.CreateSource();
    // At the mixer's own rate the loop is 4410 frames, so 1.05 s is ten full passes plus half of
    // another, and the position reads 0.05 s.
    source.setClip(Constant(0.1, 0.5f, 44100));
    source.setLoop(true);
    source.Play();
    mixer.Advance(1.05);
    EXPECT_TRUE(source.isPlaying()) << "a looping clip goes on past its length";
    EXPECT_NEAR(source.time(), 0.05, 1e-4) << "time wraps at the loop point";

    source.Play();
    EXPECT_DOUBLE_EQ(source.time(), 0.0) << "Play starts over while playing";

    source.Pause();
    mixer.Advance(0.03);
    EXPECT_FALSE(source.isPlaying()) << "paused";
    EXPECT_DOUBLE_EQ(source.time(), 0.0) << "time holds while paused";
    // Rendering moves the mixer's clock but not a paused source, so the position after UnPause
    // counts only the 0.03 s that follow it.
    std::vector<float> out = RenderFrames(mixer, 8);
    EXPECT_EQ(out[0], 0.0f) << "a paused channel is silent";
    source.UnPause();
    mixer.Advance(0.03);
    EXPECT_NEAR(source.time(), 0.03, 1e-4) << "UnPause continues where it held";

    source.setLoop(false);
    // The position was 0.03 s, so this reaches 0.0999 s of the 0.1 s pass, and the next 0.0002 s
    // crosses its end.
    mixer.Advance(0.0699);
    EXPECT_TRUE(source.isPlaying()) << "loop turned off: the current pass ends first";
    mixer.Advance(0.0002);
    EXPECT_FALSE(source.isPlaying()) << "loop turned off: stops at the end of the pass";

    source.Play();
    source.setClip(Constant(0.2, 0.5f));
    EXPECT_FALSE(source.isPlaying()) << "a new clip stops the old one";
    source.Play();
    source.Stop();
    EXPECT_FALSE(source.isPlaying()) << "Stop";
    ASSERT_NE(source.clip(), nullptr) << "Stop keeps the clip";
    EXPECT_EQ(source.clip()->frames(), 4410) << "Stop keeps the clip";
}

TEST(AudioMixerTest, VolumesOfChannelGroupAndMasterMultiply) {
    // The mixer runs at the default clip rate, and the clip is constant, so any change in output
    // level comes from the volumes.
    AudioMixer mixer(22050, 2);
    AudioSource source = mixer.CreateSource();
    AudioMixerGroup voice = mixer.AddGroup("Voice");
    source.setClip(Constant(1.0, 0.5f));
    source.setLoop(true);
    source.Play();
    struct Case {
        const char* name;
        float channel, group, master;
        bool routed;
        float expected;
    };
    // The expected level is 0.5 times the channel volume, capped at 1, times master, and times the
    // group volume only when routed. For channel, group and master at 0.5 each that gives 0.5 *
    // 0.5 * 0.5 * 0.5 = 0.0625.
    for (Case c : {Case{"channel only", 0.5f, 1.0f, 1.0f, false, 0.25f},
                   Case{"unrouted ignores the group", 1.0f, 0.1f, 1.0f, false, 0.5f},
                   Case{"channel and group", 0.5f, 0.5f, 1.0f, true, 0.125f},
                   Case{"channel, group and master", 0.5f, 0.5f, 0.5f, true, 0.0625f},
                   Case{"channel volume above 1 is clamped", 7.0f, 1.0f, 1.0f, false, 0.5f},
                   Case{"silent group", 1.0f, 0.0f, 1.0f, true, 0.0f}}) {
        source.setVolume(c.channel);
        voice.setVolume(c.group);
        mixer.setMasterVolume(c.master);
        // An empty group handle takes the source off any group, which undoes the routing left by
        // an earlier case.
        source.setOutputAudioMixerGroup(c.routed ? voice : AudioMixerGroup());
        // Rendering 1024 frames fills the whole span that SumOfSquares reads with samples of the
        // current case, so no earlier volume leaks into the tap check.
        std::vector<float> out = RenderFrames(mixer, 1024);
        EXPECT_NEAR(out[2000], c.expected, 1e-6) << c.name << ": left";
        EXPECT_NEAR(out[2001], c.expected, 1e-6) << c.name << ": right (mono clip on both sides)";
        // At channel volume 0.5 the tap samples are 0.25, giving 1024 * 0.0625 = 64. That holds
        // for each case with this channel volume, whatever the group and master are set to.
        EXPECT_NEAR(SumOfSquares(source), 1024 * std::pow(0.5 * std::min(c.channel, 1.0f), 2), 1e-3)
            << c.name << ": the tap is after the channel volume, before group and master";
    }

    // The last case left the source routed to a silent group, so volume, master and routing are
    // put back before the limiter check.
    source.setVolume(1.0f);
    mixer.setMasterVolume(1.0f);
    source.setOutputAudioMixerGroup({});
    AudioSource other = mixer.CreateSource();
    other.setClip(Constant(1.0, 0.8f));
    other.Play();
    std::vector<float> out = RenderFrames(mixer, 16);
    EXPECT_NEAR(out[4], 0.891f, 1e-4) << "0.5 + 0.8 is limited to -1 dBFS, not clipped";
}

// Loud moments are turned down to the ceiling without a sample at full scale, and the gain comes
// back once they pass; sound below the ceiling is untouched.
TEST(AudioMixerTest, TheLimiterKeepsLoudPlaysBelowFullScaleAndRecovers) {
    AudioMixer mixer(44100, 2);
    std::vector<AudioSource> shots;
    // The frequencies run from 220 to 495 Hz in steps of 55. Six amplitudes of 0.45 could add up
    // to 2.7, far above full scale.
    for (int i = 0; i < 6; ++i) {
        shots.push_back(mixer.CreateSource());
        shots.back().PlayOneShot(Sine(0.3, 220 + 55 * i, 0.45f));
    }
    std::vector<float> loud = RenderFrames(mixer, 13230);  // 0.3 s: six tones at 0.45 together
    float peak = 0;
    int atFullScale = 0;
    for (float v : loud) {
        peak = std::max(peak, std::fabs(v));
        if (std::fabs(v) >= 0.999f) ++atFullScale;
    }
    EXPECT_EQ(atFullScale, 0) << "no sample at full scale";
    EXPECT_LE(peak, 0.8911f) << "at most -1 dBFS";
    // The lower bound guards the other side: a limiter that simply turned everything far down
    // would pass the two checks above.
    EXPECT_GT(peak, 0.85f) << "loud stays loud";
    RenderFrames(mixer, 44100);  // a second of silence: the gain recovers
    AudioSource quiet = mixer.CreateSource();
    quiet.setClip(Constant(0.2, 0.5f, 44100));
    quiet.Play();
    std::vector<float> out = RenderFrames(mixer, 64);
    // The comparison is exact, so the gain must be back at 1 and not merely close to it. Index 40
    // is the left sample of frame 20.
    EXPECT_EQ(out[40], 0.5f) << "after the loud moment, quiet sound passes unchanged";
}

TEST(AudioMixerTest, OutputTapFollowsLoudness) {
    // 0.2 s of silence, 0.2 s of a tone, 0.2 s of silence: the mouth rule reads "sum of squares
    // of the last 1024 samples below 0.01" as silence.
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 44100;
    // 26460 samples are 0.6 s at 44100 Hz, and the tone fills indices 8820 to 17639, from 0.2 s up
    // to 0.4 s.
    for (int i = 0; i < 26460; ++i) {
        bool tone = i >= 8820 && i < 17640;
        clip->samples.push_back(tone ? 0.3f * static_cast<float>(std::sin(2 * kPi * 300 * i / 44100.0))
                                     : 0.0f);
    }
    // Runs the same script with and without mixing, since the tap has to give the same answers
    // either way.
    for (bool clockMode : {true, false}) {
        AudioMixer mixer(44100, 2);
        AudioSource voice = mixer.CreateSource();
        voice.setClip(clip);
        voice.Play();
        auto step = [&](double seconds) {
            if (clockMode) {
                mixer.Advance(seconds);
            } else {
                RenderFrames(mixer, static_cast<int>(std::lround(seconds * 44100)));
            }
        };
        const char* mode = clockMode ? "clock mode" : "rendering";
        EXPECT_EQ(SumOfSquares(voice), 0.0) << mode << ": nothing played yet";
        step(0.1);
        EXPECT_LT(SumOfSquares(voice), 0.01) << mode << ": leading silence";
        // Reaches 0.3 s. The last 1024 samples span about 23 ms and so lie wholly inside the tone.
        // A sine's mean square is half its amplitude squared, so the sum is about 1024 * 0.09 / 2
        // = 46.
        step(0.2);
        double loud = SumOfSquares(voice);
        EXPECT_NEAR(loud, 1024 * 0.3 * 0.3 / 2, 1.0) << mode << ": inside the tone";
        voice.setVolume(0.5f);
        // This is 2205 frames, more than the 1024 read back, so no sample from before the volume
        // change is left in the sum.
        step(0.05);
        EXPECT_NEAR(SumOfSquares(voice), loud / 4, 0.5)
            << mode << ": half the volume, a quarter of the energy";
        step(0.1);
        EXPECT_LT(SumOfSquares(voice), 0.01) << mode << ": trailing silence";
        step(0.2);
        EXPECT_FALSE(voice.isPlaying()) << mode << ": the clip ended";
        EXPECT_EQ(SumOfSquares(voice), 0.0) << mode << ": a stopped channel reads silence";
    }

    AudioMixer mixer(44100, 2);
    AudioSource voice = mixer.CreateSource();
    voice.setClip(Constant(1.0, 0.5f, 44100));
    voice.Play();
    mixer.Advance(0.5);
    // The buffers start at 9 so that the zeros checked below must have been written by
    // GetOutputData.
    std::vector<float> samples(3, 9.0f);
    voice.GetOutputData(samples, 2);
    EXPECT_EQ(samples, std::vector<float>(3, 0.0f)) << "an unknown output channel reads zeros";
    // The buffer is 10 samples longer than the tap, so its first 10 entries have no source sample
    // behind them. Index 5 falls among these.
    std::vector<float> many(AudioSource::kOutputTapFrames + 10, 9.0f);
    voice.GetOutputData(many, 0);
    EXPECT_EQ(many[5], 0.0f) << "samples older than the tap read zero";
    EXPECT_EQ(many.back(), 0.5f) << "the newest sample is last";
}

TEST(AudioMixerTest, SnapshotsSetAndBlendGroupParameters) {
    AudioMixer mixer(44100, 2);
    AudioMixerGroup voice = mixer.AddGroup("Voice");
    AudioMixerGroup music = mixer.AddGroup("Music");
    AudioMixerSnapshot quiet = mixer.AddSnapshot("Quiet");
    AudioMixerSnapshot loud = mixer.AddSnapshot("Loud");
    // The pair is the group's volume followed by its low-pass cutoff in Hz, where 0 leaves the
    // filter open.
    quiet.Set(voice, {0.2f, 0.0f});
    loud.Set(voice, {1.0f, 0.0f});
    loud.Set(music, {0.4f, 0.0f});
    EXPECT_EQ(mixer.FindSnapshot("Loud").name(), "Loud") << "snapshots are found by name";
    EXPECT_FALSE(mixer.FindSnapshot("None")) << "an unknown snapshot name";
    EXPECT_EQ(voice.audioMixer().FindGroup("Music").name(), "Music") << "a group knows its mixer";

    quiet.TransitionTo(0.0f);
    EXPECT_FLOAT_EQ(voice.volume(), 0.2f) << "time 0 switches at once";
    EXPECT_FLOAT_EQ(music.volume(), 1.0f) << "a group the snapshot does not name keeps its value";

    loud.TransitionTo(1.0f);
    // Advance moves the blend along as well as the sources: half way from 0.2 to 1.0 is 0.6. The
    // next step goes past the end at 1 s, and the values must then rest exactly on their targets.
    mixer.Advance(0.5);
    EXPECT_NEAR(voice.volume(), 0.6f, 0.01f) << "half way through a 1 s transition";
    mixer.Advance(0.6);
    EXPECT_FLOAT_EQ(voice.volume(), 1.0f) << "transition reached";
    EXPECT_FLOAT_EQ(music.volume(), 0.4f) << "transition reached (second group)";

    const AudioMixerSnapshot both[] = {quiet, quiet};
    const float weights[] = {0.0f, 1.0f};
    mixer.TransitionToSnapshots(both, weights, 0.0f);
    EXPECT_FLOAT_EQ(voice.volume(), 0.2f) << "weights 0 and 1 over the same snapshot";
    const AudioMixerSnapshot pair[] = {quiet, loud};
    // The weights add up to 2 and are normalised: (0.2 + 1.0) / 2 = 0.6, not 1.2.
    const float even[] = {1.0f, 1.0f};
    mixer.TransitionToSnapshots(pair, even, 0.0f);
    EXPECT_FLOAT_EQ(voice.volume(), 0.6f) << "an even blend of 0.2 and 1.0";
    const float none[] = {0.0f, -1.0f};
    mixer.TransitionToSnapshots(pair, none, 0.0f);
    EXPECT_FLOAT_EQ(voice.volume(), 0.6f) << "no positive weight changes nothing";

    // The low-pass colour darkens a high tone but lets a low one through.
    auto level = [&](double hz, float lowpass) {
        // Each call adds another snapshot of the same name, which does no harm here because it is
        // used through the returned handle and not looked up by name.
        AudioMixerSnapshot colour = mixer.AddSnapshot("Colour");
        colour.Set(voice, {1.0f, lowpass});
        colour.TransitionTo(0.0f);
        // The source is local, so it leaves the mixer when the lambda returns and its tone does
        // not add to the next measurement.
        AudioSource source = mixer.CreateSource();
        source.setOutputAudioMixerGroup(voice);
        source.setClip(Sine(0.2, hz, 0.5f));
        source.Play();
        std::vector<float> out = RenderFrames(mixer, 4096);
        double sum = 0;
        // Starts at float 4096, which is frame 2048, to skip the filter's settling, and steps by 2
        // to stay on the left channel. That makes 2048 samples, the divisor below.
        for (size_t i = 4096; i < out.size(); i += 2) sum += out[i] * out[i];
        return std::sqrt(sum / 2048);
    };
    // The root mean square of an unfiltered sine of amplitude 0.5, about 0.354. The limits below
    // are fractions of it: under 0.071 for the high tone, over 0.318 for the low one.
    const double open = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(level(4000, 0.0f), open, 0.01) << "open filter";
    EXPECT_LT(level(4000, 400.0f), open * 0.2) << "4 kHz through a 400 Hz low-pass";
    EXPECT_GT(level(100, 400.0f), open * 0.9) << "100 Hz through a 400 Hz low-pass";
}

TEST(AudioMixerTest, ChannelsComeAndGoSafely) {
    AudioMixer mixer(22050, 1);
    AudioSource first = mixer.CreateSource();
    first.setClip(Constant(1.0, 0.5f));
    first.setLoop(true);
    first.Play();
    AudioSource moved = std::move(first);
    EXPECT_FALSE(first.isPlaying())
        << "a moved-from source has no channel";  // NOLINT(bugprone-use-after-move)
    first.Play();                                 // ignored, no crash
    EXPECT_TRUE(moved.isPlaying()) << "the channel moved with the source";
    { AudioSource gone = std::move(moved); }
    // These 8 frames are the only time that passes on this mixer, which the final framesElapsed
    // check relies on.
    std::vector<float> out = RenderFrames(mixer, 8);
    EXPECT_EQ(out[4], 0.0f) << "a destroyed source leaves the mixer";

    AudioSource none;
    none.setClip(Constant(1.0, 0.5f));
    none.Play();
    EXPECT_FALSE(none.isPlaying()) << "a source without a mixer ignores calls";
    std::vector<float> tap(4, 1.0f);
    none.GetOutputData(tap, 0);
    EXPECT_EQ(tap, std::vector<float>(4, 0.0f)) << "a source without a mixer reads silence";

    // Unlike `none`, this source has a channel, so it is the missing clip that keeps it from
    // playing.
    AudioSource empty = mixer.CreateSource();
    empty.Play();
    EXPECT_FALSE(empty.isPlaying()) << "Play without a clip";
    empty.PlayOneShot(nullptr);
    EXPECT_FALSE(empty.isPlaying()) << "a null one-shot";
    mixer.Advance(-1.0);
    mixer.Advance(std::nan(""));
    EXPECT_EQ(mixer.framesElapsed(), 8) << "negative and NaN advances do nothing";
}

}  // namespace
}  // namespace platform
