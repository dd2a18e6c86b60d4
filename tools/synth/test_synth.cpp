// The generated clips: every name the game plays exists, the clips are clean (no clipping, no
// clicks, seamless music loops), generation is repeatable, and the voice sounds like speech to a
// mouth that follows its loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "platform/audio.h"
#include "platform/files.h"
#include "synth.h"

namespace {

// As an amplitude ratio this is 10^(-0.05), about 0.891 of full scale.
const double kMinus1dB = std::pow(10.0, -1.0 / 20.0);

// Every clip name the game plays.
const char* const kMusic[] = {"Title", "Home", "Puzzle", "Result"};
const char* const kEffects[] = {"decision4", "decision25", "decision22", "button03", "button04", "button16",
                                "button13", "police-whistle2", "decision9", "small-bell02", "magic03",
                                "freeze10", "crash16_b", "correct5", "magic-gravity1", "shine1",
                                "magic-chant1", "blink1", "cursor1", "decision24", "button23", "page",
                                "decision20",
                                // the further chain-and-clear pairs offered in the menu
                                "chain-pop1", "clear-pop1", "chain-harp1", "clear-harp1"};

// Loads what the build wrote to disk, so the tests using it judge the built files and not clips
// made inside the test.
std::vector<platform::AudioClipPtr> Folder(const char* sub) {
    return platform::LoadAllClips(std::string(GAME_AUDIO_DIR) + "/" + sub);
}

TEST(SynthTest, TheBuildGeneratesEveryClipTheGameNames) {
    std::set<std::string> music, effects;
    for (const auto& clip : Folder("BGM")) music.insert(clip->name);
    for (const auto& clip : Folder("SE")) effects.insert(clip->name);
    for (const char* name : kMusic) EXPECT_TRUE(music.count(name)) << "music " << name;
    for (const char* name : kEffects) EXPECT_TRUE(effects.count(name)) << "effect " << name;
    // kMusic names four tunes, so six distinct names leave room for at least two that are not in
    // it.
    EXPECT_GE(music.size(), 6u) << "at least two further tunes for the menu's music choice";
    // The generator's own list is the measure here: a leftover file under an old name makes the
    // folder's set larger than that list.
    EXPECT_EQ(music.size(), synth::MusicNames().size()) << "no stale music clips";
    EXPECT_EQ(effects.size(), synth::EffectNames().size()) << "no stale effect clips";
    EXPECT_FALSE(synth::MakeEffect("no-such-effect")) << "an unknown effect name";
    EXPECT_FALSE(synth::MakeMusic("NoSuchTune")) << "an unknown music name";
}

TEST(SynthTest, EveryUserOfTheBuildCanReadTheClips) {
    for (const char* sub : {"BGM", "SE"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(GAME_AUDIO_DIR) + "/" + sub)) {
            const auto perms = std::filesystem::status(entry.path()).permissions();
            // Masking with one permission bit leaves none only when that bit is unset, so the
            // other bits do not matter.
            EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none)
                << entry.path() << ": readable by others";
            EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none)
                << entry.path() << ": readable by the group";
        }
    }
}

TEST(SynthTest, GenerationIsRepeatable) {
    // Two checks per effect: two calls in one process must agree, which state carried over between
    // calls would break, and the result must equal the file that a separate run of the generator
    // wrote.
    for (const std::string& name : synth::EffectNames()) {
        auto a = synth::MakeEffect(name), b = synth::MakeEffect(name);
        ASSERT_TRUE(a && b) << name;
        EXPECT_EQ(a->samples, b->samples) << "effect " << name << " twice";
        auto file = platform::ReadWholeFile(std::string(GAME_AUDIO_DIR) + "/SE/" + name + ".wav");
        // Compares the encoded bytes, so the WAV header has to match as well as the samples. A
        // missing file fails here too.
        EXPECT_TRUE(file && *file == platform::EncodeWav16(*a)) << "effect " << name << " as built";
    }
    auto title = synth::MakeMusic("Title");
    auto file = platform::ReadWholeFile(std::string(GAME_AUDIO_DIR) + "/BGM/Title.wav");
    ASSERT_TRUE(title) << "Title";
    EXPECT_TRUE(file && *file == platform::EncodeWav16(*title)) << "Title as built";
}

TEST(SynthTest, ClipsAreCleanAndFitTheirUse) {
    // An empty folder would pass through this loop unchecked; the test of the clip names is the
    // one that notices missing clips.
    for (const auto& clip : Folder("SE")) {
        const synth::ClipStats st = synth::Analyse(*clip);
        EXPECT_EQ(clip->sampleRate, synth::kSampleRate) << clip->name;
        EXPECT_EQ(clip->channels, 1) << clip->name;
        EXPECT_LT(st.peak, kMinus1dB) << clip->name << ": peak below -1 dBFS";
        EXPECT_GT(st.rms, 0.03) << clip->name << ": clearly audible";
        EXPECT_GE(st.seconds, 0.04) << clip->name << ": length";
        EXPECT_LE(st.seconds, 2.0) << clip->name << ": length";
        // A first or last sample away from zero would be a sudden step against the silence around
        // the clip, heard as a click.
        EXPECT_LT(std::abs(clip->samples.front()), 1e-3) << clip->name << ": starts at silence";
        EXPECT_LT(std::abs(clip->samples.back()), 1e-3) << clip->name << ": ends at silence";
    }
    for (const auto& clip : Folder("BGM")) {
        const synth::ClipStats st = synth::Analyse(*clip);
        EXPECT_LT(st.peak, kMinus1dB) << clip->name << ": peak below -1 dBFS";
        EXPECT_GT(st.rms, 0.05) << clip->name << ": audible";
        EXPECT_GE(st.seconds, 30.0) << clip->name << ": length";
        EXPECT_LE(st.seconds, 60.0) << clip->name << ": length";
        // The loop point must look like any other step of the waveform: no larger than the
        // steps that occur within the tune.
        std::vector<double> steps;
        for (size_t i = 1; i < clip->samples.size(); ++i)
            steps.push_back(std::abs(clip->samples[i] - clip->samples[i - 1]));
        std::sort(steps.begin(), steps.end());
        // The step at the 99.9th percentile. With 2,000,000 steps this is index 1,998,000, so
        // about 2,000 larger steps are set aside and one sharp attack in the tune cannot excuse a
        // click at the loop.
        const double typical = steps[steps.size() * 999 / 1000];
        EXPECT_LE(st.seamJump, typical) << clip->name << ": the loop point clicks";
        // Loudness stays even through the tune: no silent stretch of half a second.
        const size_t window = clip->sampleRate / 2;
        // Whole windows only: a remainder shorter than one window at the end is not measured.
        for (size_t start = 0; start + window <= clip->samples.size(); start += window) {
            double sum = 0;
            for (size_t i = start; i < start + window; ++i) sum += clip->samples[i] * clip->samples[i];
            EXPECT_GT(std::sqrt(sum / window), 0.01)
                << clip->name << ": silent at " << start / clip->sampleRate << " s";
        }
    }
}

// Plays a clip through the mixer the way the heroine's mouth reads it: every 0.05 s the sum of
// squares of the last 1024 output samples; true where it is below 0.01 (mouth closed).
std::vector<bool> MouthClosed(const platform::AudioClip& voice) {
    platform::AudioMixer mixer(44100, 2);
    platform::AudioSource source = mixer.CreateSource();
    // The source gets its own copy of the clip through a shared pointer, so it does not depend on
    // the caller's reference.
    source.setClip(std::make_shared<platform::AudioClip>(voice));
    source.Play();
    std::vector<bool> closed;
    std::vector<float> samples(1024);
    // Ends when the source reports that it has stopped, which Advance brings about by moving
    // playback on; the clip must therefore not loop.
    while (source.isPlaying()) {
        mixer.Advance(0.05);
        source.GetOutputData(samples, 1);
        double sum = 0;
        for (float s : samples) sum += s * s;
        // A sum of 0.01 over 1024 samples is an RMS level of about 0.003.
        closed.push_back(sum < 0.01);
    }
    return closed;
}

// The voice's fundamental frequency over a stretch, from the autocorrelation peak.
double PitchOf(const platform::AudioClip& clip, double from, double seconds) {
    // The clip must reach past from + seconds by the longest lag as well, since samples[i + lag]
    // is read without a bounds check.
    const size_t a = static_cast<size_t>(from * clip.sampleRate),
                 n = static_cast<size_t>(seconds * clip.sampleRate);
    double best = 0;
    int bestLag = 0;
    // The lags cover pitches from 600 Hz down to 80 Hz. At 44100 samples a second that is lag 73
    // to lag 551.
    for (int lag = clip.sampleRate / 600; lag <= clip.sampleRate / 80; ++lag) {
        double sum = 0, e1 = 0, e2 = 0;
        for (size_t i = a; i < a + n; ++i) {
            sum += clip.samples[i] * clip.samples[i + lag];
            e1 += clip.samples[i] * clip.samples[i];
            e2 += clip.samples[i + lag] * clip.samples[i + lag];
        }
        // Dividing by the energy of both stretches keeps r within -1 to 1, so a louder later part
        // does not win by loudness alone. The small constant avoids 0/0 in silence, where r stays
        // 0 and the result is 0 Hz.
        const double r = sum / std::sqrt(e1 * e2 + 1e-12);
        // Strictly greater, so on a tie the shorter lag stays. A periodic sound also matches
        // itself at two or three periods, which would read as a half or a third of the pitch.
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    return bestLag > 0 ? static_cast<double>(clip.sampleRate) / bestLag : 0.0;
}

TEST(SynthTest, VoiceSpeaksInSyllablesAtTheHeroinesPitch) {
    synth::VoiceParams line;
    line.syllables = "こんにちは、きょうも いっしょに がんばろうね！";
    line.pitch = 1.0;
    const platform::AudioClip voice = synth::MakeVoice(line);
    EXPECT_LT(synth::Analyse(voice).peak, kMinus1dB) << "voice peak";
    EXPECT_GT(voice.length(), 2.0) << "about eight syllables a second for 21 syllables";
    EXPECT_LT(voice.length(), 5.0) << "about eight syllables a second for 21 syllables";

    const std::vector<bool> closed = MouthClosed(voice);
    int changes = 0, open = 0;
    // A pause between two sounds adds two changes, one as the mouth closes and one as it reopens.
    for (size_t i = 1; i < closed.size(); ++i) changes += closed[i] != closed[i - 1];
    for (bool c : closed) open += !c;
    EXPECT_GT(open, static_cast<int>(closed.size()) / 2) << "the mouth is open for most of the line";
    EXPECT_GE(changes, 6) << "the mouth closes at the pauses and reopens";

    // A syllable-rate loudness envelope: the level rises and falls several times a second.
    const size_t window = voice.sampleRate / 50;
    std::vector<double> level;
    for (size_t start = 0; start + window <= voice.samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) sum += voice.samples[i] * voice.samples[i];
        level.push_back(std::sqrt(sum / window));
    }
    int peaks = 0;
    for (size_t i = 2; i + 2 < level.size(); ++i) {
        // A peak must be audible and stand 30% above the lower of the levels 40 ms before and
        // after it, so ripple is not counted. Using >= on the left and > on the right counts a
        // flat top of two equal windows once.
        if (level[i] > 0.05 && level[i] >= level[i - 1] && level[i] > level[i + 1] &&
            level[i] > 1.3 * std::min(level[i - 2], level[i + 2]))
            ++peaks;
    }
    EXPECT_GE(peaks, 12) << "loudness peaks of 21 syllables";

    // The heroine's pitch: 1.3 sounds 1.3 times higher. Measured on the first vowel.
    synth::VoiceParams ah;
    ah.syllables = "あー";
    // The stretch from 0.1 s to 0.2 s starts after the 0.05 s of silence that Plan puts in front,
    // when the vowel has already settled.
    const double base = PitchOf(synth::MakeVoice(ah), 0.1, 0.1);
    ah.pitch = 1.3;
    const double raised = PitchOf(synth::MakeVoice(ah), 0.1, 0.1);
    // 220 Hz is the base in MakeVoice and 1.08 the factor Plan gives the start of a phrase,
    // together 237.6 Hz. The margin takes in the random ±0.04 (about 9 Hz), the vibrato and the
    // rounding to whole lags.
    EXPECT_NEAR(base, 220 * 1.08, 25) << "pitch 1 is a mid female voice";
    // Both clips share text and seed, so they draw the same random numbers and the ratio shows the
    // pitch setting alone.
    EXPECT_NEAR(raised / base, 1.3, 0.06) << "pitch 1.3";

    EXPECT_EQ(synth::MakeVoice(line).samples, voice.samples) << "the same line twice";
    synth::VoiceParams other = line;
    other.seed = 2;
    EXPECT_NE(synth::MakeVoice(other).samples, voice.samples) << "another seed varies the melody";
}

TEST(SynthTest, VoiceTakesAnyText) {
    // Nothing at all, pauses without sound, broken and cut-off UTF-8, plain letters, characters
    // without a reading, and marks that modify a syllable when none has come before.
    for (const char* text :
         {"", "!!!", "\xff\xfe garbage \xe3\x81", "ohayou gozaimasu", "漢字だけ", "ーっゃ"}) {
        synth::VoiceParams p;
        p.syllables = text;
        const platform::AudioClip clip = synth::MakeVoice(p);
        // Even empty text has the silence Plan adds at both ends, 0.05 s and 0.15 s.
        EXPECT_GT(clip.samples.size(), 0u) << "text \"" << text << "\"";
        EXPECT_LT(synth::Analyse(clip).peak, kMinus1dB) << "text \"" << text << "\"";
        // ASSERT stops at the first bad sample, where EXPECT could print one failure for each of
        // thousands.
        for (float s : clip.samples) ASSERT_TRUE(std::isfinite(s)) << "text \"" << text << "\"";
    }
    synth::VoiceParams romaji, kana;
    romaji.syllables = "konnichiwa";
    kana.syllables = "こんにちわ";
    // Both spellings are read as ko, N, ni, chi, wa. The texts seed the random numbers
    // differently, but those move the pitch and the noise, not the lengths.
    EXPECT_NEAR(synth::MakeVoice(romaji).length(), synth::MakeVoice(kana).length(), 0.02)
        << "romaji and kana of the same words take as long";
}

}  // namespace
