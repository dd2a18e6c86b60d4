#pragma once
// The game's sound generator: every music and effect clip the game plays, and a speech-like voice
// for the heroines' lines, made from code so that no recording is kept in the repository. The
// same name always gives the same samples.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace synth {

/// Rate of every generated clip (mono, 16-bit when written).
constexpr int kSampleRate = 22050;

/// Names of the music clips ("Audio/BGM"), in the order they are generated.
const std::vector<std::string>& MusicNames();
/// Names of the effect clips ("Audio/SE").
const std::vector<std::string>& EffectNames();

/// The music clip of that name: a seamless loop of whole bars. Nothing for an unknown name.
std::optional<platform::AudioClip> MakeMusic(const std::string& name);
/// The effect clip of that name. Nothing for an unknown name.
std::optional<platform::AudioClip> MakeEffect(const std::string& name);

/// A speech-like voice line.
struct VoiceParams {
    /// Voice height: 1 is a mid female voice (about 220 Hz), 1.3 a brighter one.
    double pitch = 1.0;
    /// Speaking speed: 1 is about eight syllables a second.
    double rate = 1.0;
    /// Timbre: the vowels' resonances scaled (above 1 a smaller, brighter voice; below 1 a fuller one).
    double formant = 1.0;
    /// Breath noise mixed into the voiced sound (0.04 is a clear voice, 0.15 a soft, airy one).
    double breathiness = 0.04;
    /// What is said: kana, romaji or any text (other characters become made-up syllables).
    /// Spaces and punctuation pause; "?" raises the end, "!" stresses it, "ー" lengthens.
    std::string syllables;
    /// Varies the melody of the line; the same seed and text give the same clip.
    uint32_t seed = 1;
};
/// The voice clip: formant vowels and consonant noises under a syllable-rate loudness envelope.
platform::AudioClip MakeVoice(const VoiceParams& params, const std::string& name = "voice");

/// Loudness figures of a clip.
struct ClipStats {
    double seconds = 0;
    double rms = 0;        // linear
    double peak = 0;       // linear
    double seamJump = 0;   // |last sample - first sample|
    double edgeLevel = 0;  // largest |sample| among the first and last 2 ms
};
ClipStats Analyse(const platform::AudioClip& clip);
/// One line for a listing: name, seconds, RMS and peak in dBFS.
std::string FormatStats(const std::string& name, const ClipStats& stats);

}  // namespace synth
