// Music: small looping tunes of whole bars. Each tune is described by its tempo, key, chords, form
// and instruments; the melody is composed from the chords with a seeded generator (chord tones on
// the strong beats, steps between them, phrases that come back), then every part is rendered
// into a circular buffer, so the notes ringing past the end sound again at the start and the loop
// has no seam.
#include <array>
#include <map>

#include "dsp.h"
#include "synth.h"

namespace synth {
namespace {

// Turns a table of tune descriptions into mono clips. MakeMusic finds the sheet by name and Render
// does the rest: it composes the melody, plays it and the chords, arpeggio, bass and drums of each
// bar into separate Loop layers of equal length, then mixes and scales them. Sheets count in beats
// and scale steps, which Render and ScaleToMidi convert to seconds and MIDI notes for the
// instruments. A single Rng seeded from the sheet serves composition, velocities, plucked strings
// and drum noise in turn, so an added, dropped or reordered draw changes what follows in that
// tune.
constexpr int kRate = kSampleRate;

// A circular buffer: what is added past the end wraps to the start.
struct Loop {
    // Needs at least one frame, because Add takes the index modulo the size.
    explicit Loop(size_t frames) : s(frames, 0.0) {}
    std::vector<double> s;
    void Add(int64_t i, double v) {
        const int64_t n = static_cast<int64_t>(s.size());
        // The second modulo handles negative positions, for which % gives a negative remainder:
        // with n = 100, i = 250 lands on 50 and i = -3 on 97.
        s[static_cast<size_t>(((i % n) + n) % n)] += v;
    }
    // Both loops must have the same length; the index runs over this one and is used unchecked on
    // the other.
    void Mix(const Loop& other, double gain) {
        for (size_t i = 0; i < s.size(); ++i) s[i] += gain * other.s[i];
    }
};

// Rounds to the nearest frame. Callers convert each note's start from its absolute time, so
// rounding errors do not add up along the tune.
int64_t Frame(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * kRate));
}

// --- instruments -----------------------------------------------------------------------------
// Each renders one note: start and held length in seconds, MIDI pitch, velocity 0..1.

enum class Lead { Bell, Square, Pluck, Brass, Marimba, Chip };
// Render has a switch case for each value of Keys, Bass and Drums; a new value needs one there
// too. None leaves the keys layer silent.
enum class Keys { Pad, EPiano, Organ, None };
enum class Bass { RootFifth, Eighths, Walking, Syncopated, Chip };
enum class Drums { Light, Soft, Dance, March, Funk, Chip };

void Bell(Loop& out, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    // A short note still rings: held = 0.1 gives 0.25 + 0.6 = 0.85 s.
    const double length = std::max(held, 0.25) + 0.6;
    // Each row holds a frequency ratio, a level and a decay factor. Higher partials are weaker and
    // fade sooner, and the 4.2 ratio is not a whole number, which gives the metallic colour.
    const std::array<std::array<double, 3>, 4> partials = {
        {{1.0, 1.0, 0.5}, {2.0, 0.3, 0.25}, {3.0, 0.12, 0.15}, {4.2, 0.06, 0.08}}};
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        double v = 0;
        for (const auto& p : partials) {
            // Leaves out partials close to half the sample rate, which would otherwise fold back
            // as wrong pitches.
            if (hz * p[0] > kRate * 0.45) continue;
            v += p[1] * std::sin(kTwoPi * hz * p[0] * u) * Strike(u, 0.003, p[2] * (0.6 + held), length);
        }
        out.Add(first + k, vel * v);
    }
}

void Marimba(Loop& out, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    // Long notes do not sustain: held is capped at 0.5, so a note of 2 s also ends after 0.85 s.
    const double length = std::min(held, 0.5) + 0.35;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        double v = std::sin(kTwoPi * hz * u) * Strike(u, 0.002, 0.28, length);
        // The overtone two octaves up decays in 0.03 against 0.28 for the fundamental, so it is
        // heard as the knock of the mallet. It is dropped when it would come near half the sample
        // rate.
        if (hz * 4 < kRate * 0.45) v += 0.35 * std::sin(kTwoPi * hz * 4 * u) * Strike(u, 0.001, 0.03, length);
        out.Add(first + k, vel * v);
    }
}

// Oscillator leads: pulse, chip and brass share a shape with different filters and envelopes.
void Oscillator(Loop& out, double start, double held, double midi, double vel, Lead kind) {
    const double hz = MidiToHz(midi);
    const double release = kind == Lead::Chip ? 0.03 : 0.09;
    // The loop must run past held by the release time, or the note would be cut off before its
    // envelope has faded.
    const double length = held + release;
    OnePole tone(kind == Lead::Brass ? 900 : kind == Lead::Chip ? 6000 : 2600, kRate);
    double phase = 0.0;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        // Vibrato waits for 0.18 s, so short notes stay straight. The sine starts from zero at
        // that moment, so the pitch does not jump; it then swings by 0.4 percent either way.
        const double vibrato = u > 0.18 ? 1.0 + 0.004 * std::sin(kTwoPi * 5.5 * (u - 0.18)) : 1.0;
        const double dt = hz * vibrato / kRate;
        double v = 0;
        double env = 0;
        if (kind == Lead::Square) {
            v = 0.7 * Pulse(phase, dt, 0.35);
            env = Adsr(u, 0.008, 0.12, 0.65, release, held);
        } else if (kind == Lead::Chip) {
            v = 0.6 * Pulse(phase, dt, 0.25);
            env = Adsr(u, 0.002, 0.05, 0.7, release, held);
        } else {
            // PlayLead sends Square, Chip and Brass here, so this last branch is the brass.
            v = 0.6 * Saw(phase, dt);
            env = Adsr(u, 0.04, 0.2, 0.75, release, held);
            // The filter opens and closes with its own envelope, from 900 Hz up to 3100 Hz where
            // the envelope reaches 1, so the attack brightens like a blown note. Square and Chip
            // keep the cutoff set above.
            tone.Tune(900 + 2200 * Adsr(u, 0.05, 0.3, 0.4, release, held), kRate);
        }
        out.Add(first + k, vel * env * tone.Process(v));
        // The phase is summed step by step because dt changes with the vibrato; computing it from
        // u would make the wave jump. Wrapping keeps it in 0..1 for the oscillators.
        phase += dt;
        phase -= std::floor(phase);
    }
}

// A plucked string after Karplus and Strong: a buffer one period long is filled with noise and
// read round and round, and each pass smooths it, so the noise settles into a decaying tone. It
// draws one random number per buffer slot, so the pitch of a note decides how far the shared
// generator moves on.
void Pluck(Loop& out, Rng& rng, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    // The pitch is rounded to a whole number of frames per period. At least 2 keeps the buffer and
    // the modulo below valid for very high notes.
    const int period = std::max(2, static_cast<int>(std::lround(kRate / hz)));
    std::vector<double> line(period);
    // Softens the noise in proportion to the pitch, so low strings do not start out harsher than
    // high ones.
    OnePole shape(hz * 5, kRate);
    for (double& v : line) v = shape.Process(rng.Noise());
    const double length = std::max(held, 0.3) + 0.5;
    const int64_t first = Frame(start);
    double last = 0;
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        const size_t i = static_cast<size_t>(k % period);
        const double v = line[i];
        // Stores the mean of this sample and the one before it, slightly reduced, for the next
        // pass. Averaging weakens high harmonics faster than low ones, and 0.997 makes the whole
        // string die away.
        line[i] = 0.997 * 0.5 * (v + last);
        last = v;
        out.Add(first + k, vel * v * Strike(u, 0.002, length, length));
    }
}

void PlayLead(Loop& out, Rng& rng, Lead kind, double start, double held, double midi, double vel) {
    switch (kind) {
        case Lead::Bell:
            Bell(out, start, held, midi, vel);
            break;
        case Lead::Marimba:
            Marimba(out, start, held, midi, vel);
            break;
        case Lead::Pluck:
            // Plucked notes are played 1.4 times louder than the same velocity on the other leads.
            Pluck(out, rng, start, held, midi, vel * 1.4);
            break;
        default:
            Oscillator(out, start, held, midi, vel, kind);
            break;
    }
}

void Pad(Loop& out, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    const double release = 0.5;
    OnePole tone(1300, kRate);
    // The second saw starts at another phase, so the two do not begin in step and double up on the
    // attack.
    double p1 = 0.0, p2 = 0.37;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(held + release); ++k) {
        const double u = static_cast<double>(k) / kRate;
        // Detuning by 0.3 percent up and down makes the saws beat slowly: at 440 Hz they run at
        // 441.32 and 438.68 Hz, about 2.6 beats a second.
        const double d1 = hz * 1.003 / kRate, d2 = hz * 0.997 / kRate;
        double v = 0.5 * (Saw(p1, d1) + Saw(p2, d2));
        out.Add(first + k, vel * Adsr(u, 0.25, 0.4, 0.8, release, held) * tone.Process(v));
        p1 += d1;
        p1 -= std::floor(p1);
        p2 += d2;
        p2 -= std::floor(p2);
    }
}

void EPiano(Loop& out, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    const double length = held + 0.25;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        // Modulation depth of the sine below, which is modulated at its own frequency. It falls
        // from 1.2 towards 0, so the note starts bright and mellows to nearly a pure tone.
        const double index = 1.2 * std::exp(-u / 0.35);
        double v = std::sin(kTwoPi * hz * u + index * std::sin(kTwoPi * hz * u));
        out.Add(first + k, vel * v * Adsr(u, 0.004, 0.8, 0.45, 0.25, held) * std::exp(-u / 2.5));
    }
}

void Organ(Loop& out, double start, double held, double midi, double vel) {
    const double hz = MidiToHz(midi);
    const int64_t first = Frame(start);
    // The extra 0.08 s matches the release passed to Adsr below; change both together.
    for (int64_t k = 0; k < Frame(held + 0.08); ++k) {
        const double u = static_cast<double>(k) / kRate;
        double v = std::sin(kTwoPi * hz * u) + 0.5 * std::sin(kTwoPi * 2 * hz * u) +
                   0.25 * std::sin(kTwoPi * 3 * hz * u);
        out.Add(first + k, vel * 0.6 * v * Adsr(u, 0.01, 0.05, 0.9, 0.08, held));
    }
}

void BassNote(Loop& out, double start, double held, double midi, double vel, bool chip) {
    const double hz = MidiToHz(midi);
    const double release = 0.05;
    OnePole tone(chip ? 3000 : 700, kRate);
    double phase = 0.0;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(held + release); ++k) {
        const double u = static_cast<double>(k) / kRate;
        const double dt = hz / kRate;
        // The normal bass mixes a sine for weight with a little saw for definition; the chip
        // version is a bare triangle with a more open filter.
        double v = chip ? Triangle(phase) : 0.6 * std::sin(kTwoPi * phase) + 0.4 * Saw(phase, dt);
        out.Add(first + k, vel * Adsr(u, 0.005, 0.2, 0.7, release, held) * tone.Process(v));
        phase += dt;
        phase -= std::floor(phase);
    }
}

// --- drums -----------------------------------------------------------------------------------

void Kick(Loop& out, double start, double vel) {
    double phase = 0.0;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(0.35); ++k) {
        const double u = static_cast<double>(k) / kRate;
        // The pitch drops quickly from 130 Hz towards 45 Hz, which gives the thump: after 0.03 s
        // it is already near 76 Hz.
        const double hz = 45 + 85 * std::exp(-u / 0.03);
        out.Add(first + k, vel * std::sin(kTwoPi * phase) * Strike(u, 0.001, 0.12, 0.35));
        phase += hz / kRate;
    }
}

// Shared by snare, clap, hats and cymbal. The filter is taken by value, so every hit starts with
// its own state. One random number is drawn per frame, so changing a length also shifts the noise
// of later hits.
void NoiseHit(Loop& out, Rng& rng, double start, double vel, Biquad filter, double tau, double length,
              double attack = 0.001) {
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(length); ++k) {
        const double u = static_cast<double>(k) / kRate;
        out.Add(first + k, vel * filter.Process(rng.Noise()) * Strike(u, attack, tau, length));
    }
}

// Filtered noise for the rattle over a short 190 Hz tone for the drum's body.
void Snare(Loop& out, Rng& rng, double start, double vel) {
    NoiseHit(out, rng, start, vel, Biquad::Bandpass(1900, 0.7, kRate), 0.07, 0.22);
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(0.12); ++k) {
        const double u = static_cast<double>(k) / kRate;
        out.Add(first + k, vel * 0.5 * std::sin(kTwoPi * 190 * u) * Strike(u, 0.001, 0.04, 0.12));
    }
}

void Clap(Loop& out, Rng& rng, double start, double vel) {
    // Three bursts 11 ms apart sound like several hands. The first two are quiet and last 0.02 s,
    // and the third is louder with a 0.2 s tail.
    for (int i = 0; i < 3; ++i)
        NoiseHit(out, rng, start + i * 0.011, vel * (i == 2 ? 1.0 : 0.6), Biquad::Bandpass(1300, 1.2, kRate),
                 i == 2 ? 0.07 : 0.008, i == 2 ? 0.2 : 0.02);
}

void Tom(Loop& out, double start, double vel, double hz0) {
    double phase = 0.0;
    const int64_t first = Frame(start);
    for (int64_t k = 0; k < Frame(0.3); ++k) {
        const double u = static_cast<double>(k) / kRate;
        out.Add(first + k, vel * std::sin(kTwoPi * phase) * Strike(u, 0.001, 0.12, 0.3));
        // The pitch sinks from hz0 to three quarters of it, for example from 180 towards 135 Hz.
        phase += hz0 * (0.75 + 0.25 * std::exp(-u / 0.05)) / kRate;
    }
}

// --- composition -----------------------------------------------------------------------------

using Mode = std::array<int, 7>;
// Semitones above the tonic for the seven scale degrees; ScaleToMidi adds the octaves.
constexpr Mode kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr Mode kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr Mode kDorian = {0, 2, 3, 5, 7, 9, 10};

// One tune. The entries in Tunes fill these fields by position, so a new or moved field means
// changing each entry. chords must hold at least four bars for each letter of form, and the
// entries of each rhythm must add up to 4 beats in absolute value, since the next bar starts at a
// fixed beat.
struct TuneSheet {
    double bpm;
    int root;  // MIDI note of the key's tonic (octave 4)
    Mode mode;
    std::vector<int> chords;  // scale degree of each bar's chord (0 = tonic)
    std::string form;         // one letter per 4 bars of melody; a repeated letter repeats a phrase
    std::vector<std::vector<double>> rhythms;  // melody rhythms of a bar, in beats; negative = rest
    Lead lead;
    Keys keys;
    Bass bass;
    Drums drums;
    bool arpeggio;              // a running arpeggio under the melody
    int melodyLow, melodyHigh;  // melody range as scale steps above the tonic
    double echo;                // echo level of the melody (0 = none)
    uint64_t seed;
};

// Steps may lie outside 0..6. In major with root 60, step 9 is octave 1, degree 2, hence 60 + 12 +
// 4 = 76. floor, unlike integer division, rounds down below zero, so step -1 becomes octave -1,
// degree 6 and gives 59.
int ScaleToMidi(const TuneSheet& s, int step) {
    const int octave = static_cast<int>(std::floor(step / 7.0));
    return s.root + 12 * octave + s.mode[static_cast<size_t>(step - 7 * octave)];
}

bool IsChordTone(int step, int degree) {
    // Distance above the chord's degree, brought into 0..6 even when step is the lower of the two.
    // The triad is at 0, 2 and 4: step 8 over degree 4 gives 4, its fifth.
    const int rel = ((step - degree) % 7 + 7) % 7;
    return rel == 0 || rel == 2 || rel == 4;
}

// Searches outwards, trying the lower side first, so a tie goes down: step 3 over degree 0 gives
// 2, not 4. If no chord tone within six steps lies in the range, the step is just clamped.
int NearestChordTone(int step, int degree, int low, int high) {
    for (int d = 0; d < 7; ++d) {
        for (int sign : {-1, 1}) {
            int s = step + sign * d;
            if (s >= low && s <= high && IsChordTone(s, degree)) return s;
        }
    }
    return std::clamp(step, low, high);
}

struct MelodyNote {
    double beat;  // from the start of the tune
    double length;
    int step;
};

// Four bars of melody starting at `bar`, over the chords of those bars.
std::vector<MelodyNote> ComposePhrase(const TuneSheet& s, Rng& rng, int bar, int lift, bool closing) {
    std::vector<MelodyNote> notes;
    // Opens near the fifth step above the bottom of the range, raised by lift. For the first
    // phrase of "Title" that is 2 + 4 = 6 over degree 0, which moves to 7.
    int step = NearestChordTone(s.melodyLow + 4 + lift, s.chords[static_cast<size_t>(bar)], s.melodyLow,
                                s.melodyHigh);
    int direction = 1;
    for (int b = 0; b < 4; ++b) {
        const int degree = s.chords[static_cast<size_t>(bar + b)];
        const auto& rhythm =
            s.rhythms[static_cast<size_t>(rng.Int(0, static_cast<int>(s.rhythms.size()) - 1))];
        double beat = 0;
        for (size_t i = 0; i < rhythm.size(); ++i) {
            const double length = std::abs(rhythm[i]);
            // If the bar's rhythm ends in a rest, no note counts as last here; ComposeMelody then
            // adjusts the final note of the closing phrase.
            const bool last = b == 3 && i + 1 == rhythm.size();
            if (rhythm[i] > 0) {
                // Whole beats count as strong. The tolerance absorbs rounding in the summed
                // lengths.
                const bool strong = std::abs(beat - std::round(beat)) < 1e-9;
                if (last) {
                    step = NearestChordTone(step, closing ? 0 : degree, s.melodyLow, s.melodyHigh);
                    if (closing) {
                        while (((step % 7) + 7) % 7 != 0 && step > s.melodyLow) --step;
                    }
                } else if (strong) {
                    // Moves one or two steps along the current direction, a quarter of the time
                    // against it, before snapping to the chord. The snap can bring the line back
                    // to the note it came from.
                    int jump = rng.Int(1, 2) * direction;
                    if (rng.Uniform() < 0.25) jump = -jump;
                    step = NearestChordTone(step + jump, degree, s.melodyLow, s.melodyHigh);
                } else {
                    // Weak notes move by a single step and are not fitted to the chord, so they
                    // serve as passing notes. They may leave the range by one step until the clamp
                    // below.
                    step += rng.Uniform() < 0.8 ? direction : -direction;
                }
                // Turns the line round near the edges of the range, so that it does not stick to
                // the top or bottom. The random flip after this gives it further turns in between.
                if (step >= s.melodyHigh - 1) direction = -1;
                if (step <= s.melodyLow + 1) direction = 1;
                if (rng.Uniform() < 0.15) direction = -direction;
                step = std::clamp(step, s.melodyLow, s.melodyHigh);
                notes.push_back({(bar + b) * 4.0 + beat, length, step});
            }
            // Rests advance the beat as well, which is why this stands outside the test for a
            // sounding note.
            beat += length;
        }
    }
    return notes;
}

// Lays the phrases end to end, four bars per letter. A letter is composed at its first appearance
// and reused afterwards, so a repeat draws no random numbers here. New phrases run through the
// same adjustment loop as repeated ones.
std::vector<MelodyNote> ComposeMelody(const TuneSheet& s, Rng& rng) {
    std::map<char, std::vector<MelodyNote>> phrases;
    std::vector<MelodyNote> melody;
    for (size_t p = 0; p < s.form.size(); ++p) {
        const char letter = s.form[p];
        const int bar = static_cast<int>(p) * 4;
        const bool closing = p + 1 == s.form.size();
        auto known = phrases.find(letter);
        if (known == phrases.end()) {
            // The letter B is singled out to start three steps higher, which sets the middle
            // section apart from the others.
            auto phrase = ComposePhrase(s, rng, bar, letter == 'B' ? 3 : 0, closing);
            // Stored relative to the phrase start, so that each use can add its own bar: a note at
            // beat 1.5 used again at bar 12 falls on beat 49.5.
            for (auto& n : phrase) n.beat -= bar * 4.0;
            phrases[letter] = phrase;
            known = phrases.find(letter);
        }
        // A phrase that comes back keeps its shape; notes on strong beats move to the nearest
        // tone of the chords it now sits on, and the last phrase comes home to the tonic.
        const auto& phrase = known->second;
        for (size_t i = 0; i < phrase.size(); ++i) {
            MelodyNote n = phrase[i];
            n.beat += bar * 4.0;
            // Dividing by four beats gives the bar this note now falls in, and so the chord that
            // sounds beneath it.
            const int degree = s.chords[static_cast<size_t>(static_cast<int>(n.beat / 4.0))];
            const bool strong = std::abs(n.beat - std::round(n.beat)) < 1e-9;
            if (strong && !IsChordTone(n.step, degree))
                n.step = NearestChordTone(n.step, degree, s.melodyLow, s.melodyHigh);
            if (closing && i + 1 == phrase.size()) {
                // Needed for a phrase first composed earlier in the form, which was not written as
                // an ending. The note moves to the nearest tone of the tonic chord.
                n.step = NearestChordTone(n.step, 0, s.melodyLow, s.melodyHigh);
            }
            melody.push_back(n);
        }
    }
    return melody;
}

// Chord tones as MIDI notes in [low, low + 14], closest to the previous voicing.
std::vector<int> Voicing(const TuneSheet& s, int degree, int low, std::vector<int>& previous) {
    std::vector<int> best;
    int bestCost = 1 << 30;
    for (int inversion = 0; inversion < 3; ++inversion) {
        std::vector<int> notes;
        for (int k = 0; k < 3; ++k)
            notes.push_back(
                ScaleToMidi(s, degree + 2 * ((k + inversion) % 3) + (k + inversion >= 3 ? 7 : 0)));
        while (notes[0] < low) {
            for (int& n : notes) n += 12;
        }
        while (notes[0] >= low + 12) {
            for (int& n : notes) n -= 12;
        }
        int cost = 0;
        for (size_t k = 0; k < notes.size() && k < previous.size(); ++k)
            cost += std::abs(notes[k] - previous[k]);
        if (cost < bestCost) {
            bestCost = cost;
            best = notes;
        }
    }
    previous = best;
    return best;
}

platform::AudioClip Render(const std::string& name, const TuneSheet& s) {
    const double beat = 60.0 / s.bpm;
    const int bars = static_cast<int>(s.chords.size());
    // Whole bars, so the beat carries on across the loop point. "Result" has 16 bars at 120 bpm:
    // 64 beats of 0.5 s, or 32 s.
    const size_t frames = static_cast<size_t>(std::llround(bars * 4 * beat * kRate));
    Rng rng(s.seed);
    Loop lead(frames), keys(frames), bass(frames), drums(frames), arp(frames);

    // Melody and its echo; the high-pitched leads play an octave up.
    const bool high =
        s.lead == Lead::Bell || s.lead == Lead::Marimba || s.lead == Lead::Chip || s.lead == Lead::Pluck;
    // The whole melody is composed before the first velocity is drawn, because the range of the
    // loop is evaluated once.
    for (const MelodyNote& n : ComposeMelody(s, rng)) {
        const double vel = 0.55 + 0.1 * rng.Uniform();
        // Beats become seconds here. Holding 92 percent of the length leaves a small gap, so
        // repeated notes stay separate.
        PlayLead(lead, rng, s.lead, n.beat * beat, n.length * beat * 0.92,
                 ScaleToMidi(s, n.step) + (high ? 12 : 0), vel);
    }
    if (s.echo > 0) {
        // The echo collects in its own loop, so that the taps copy the dry melody and not each
        // other's output.
        Loop wet(frames);
        const int64_t delay = Frame(beat * 0.75);
        for (int tap = 1; tap <= 4; ++tap) {
            // Each tap is 0.45 times the one before: an echo of 0.35 gives about 0.35, 0.16, 0.07
            // and 0.03. Taps beyond the end wrap to the start, as a repeating tune would have
            // them.
            const double g = s.echo * std::pow(0.45, tap - 1);
            for (size_t i = 0; i < frames; ++i) wet.Add(static_cast<int64_t>(i) + tap * delay, g * lead.s[i]);
        }
        lead.Mix(wet, 1.0);
    }

    // Starting point for the voice leading: for a major key this is the tonic chord with its fifth
    // at the bottom, so a first bar on degree 0 takes exactly these notes.
    std::vector<int> previous = {s.root - 5, s.root, s.root + 4};
    for (int b = 0; b < bars; ++b) {
        const int degree = s.chords[static_cast<size_t>(b)];
        const double t0 = b * 4 * beat;
        const std::vector<int> chord = Voicing(s, degree, s.root - 7, previous);
        switch (s.keys) {
            case Keys::Pad:
                // Held almost to the next bar; the pad's 0.5 s release then overlaps the next
                // chord and covers the change.
                for (int m : chord) Pad(keys, t0, 4 * beat - 0.05, m, 0.22);
                break;
            case Keys::EPiano:
                for (double at : {0.0, 1.5, 2.5}) {
                    for (int m : chord) EPiano(keys, t0 + at * beat, (at == 0.0 ? 1.4 : 0.9) * beat, m, 0.2);
                }
                break;
            case Keys::Organ:
                // Short chords between the beats, which push against the drums.
                for (double at : {0.5, 1.5, 2.5, 3.5}) {
                    for (int m : chord) Organ(keys, t0 + at * beat, 0.35 * beat, m, 0.14);
                }
                break;
            case Keys::None:
                break;
        }
        if (s.arpeggio) {
            const bool chip = s.lead == Lead::Chip;
            const double stepBeats = chip ? 0.25 : 0.5;
            // 16 quarter-beat notes for the chip lead, otherwise 8 half-beat notes.
            const int count = static_cast<int>(4 / stepBeats);
            const int order[] = {0, 1, 2, 1, 0, 2, 1, 2};
            for (int i = 0; i < count; ++i) {
                // The second half of the eight-note figure plays an octave higher. For the chord
                // 55, 60, 64 it runs 55, 60, 64, 60, 67, 76, 72, 76, and both instruments below
                // add another octave.
                const int m = chord[static_cast<size_t>(order[i % 8])] + 12 * (i % 8 >= 4 ? 1 : 0);
                if (chip) {
                    Oscillator(arp, t0 + i * stepBeats * beat, stepBeats * beat * 0.6, m + 12, 0.18,
                               Lead::Chip);
                } else {
                    Pluck(arp, rng, t0 + i * stepBeats * beat, stepBeats * beat, m + 12, 0.3);
                }
            }
        }
        // Bass.
        const int root = ScaleToMidi(s, degree) - 24;
        const int fifth = ScaleToMidi(s, degree + 4) - 24;
        const int third = ScaleToMidi(s, degree + 2) - 24;
        // The modulo lets the last bar look ahead to the first one, so a walking bass also leads
        // back into the loop.
        const int next = ScaleToMidi(s, s.chords[static_cast<size_t>((b + 1) % bars)]) - 24;
        // Plays one bass note with its place and length given in beats within this bar.
        auto note = [&](double at, double len, int m, double vel = 0.7) {
            BassNote(bass, t0 + at * beat, len * beat, m, vel, s.bass == Bass::Chip);
        };
        switch (s.bass) {
            case Bass::RootFifth:
                note(0, 1.4, root);
                note(2, 0.9, fifth);
                note(3, 0.9, root);
                break;
            case Bass::Eighths:
                for (int i = 0; i < 8; ++i)
                    note(i * 0.5, 0.4, i % 2 == 1 ? root + 12 : root, i % 2 ? 0.55 : 0.7);
                break;
            case Bass::Walking:
                note(0, 0.9, root);
                note(1, 0.9, third);
                note(2, 0.9, fifth);
                // Approaches the next root by a semitone, from below if it is higher and otherwise
                // from above. In "Home" the first bar has root 41 and the next 50, so beat 3 plays
                // 49.
                note(3, 0.9, next + (next > root ? -1 : 1));
                break;
            case Bass::Syncopated:
                note(0, 0.6, root);
                note(0.75, 0.4, root);
                note(1.5, 0.4, fifth);
                note(2.5, 0.4, root + 12);
                note(3, 0.4, root);
                note(3.5, 0.4, fifth);
                break;
            case Bass::Chip:
                // Repeats root, octave, fifth, octave twice in the bar.
                for (int i = 0; i < 8; ++i)
                    note(i * 0.5, 0.35, i % 4 == 2 ? fifth : root + (i % 2 ? 12 : 0), 0.6);
                break;
        }
        // Drums: 16 steps a bar; the last bar of each eight plays a fill.
        const bool fill = b % 8 == 7 && s.drums != Drums::Soft;
        struct Pattern {
            const char *kick, *snare, *hat;
        };
        // The loop below reads 16 characters from each string without a check, so each kind of
        // drums must set the three strings at that length.
        Pattern p{};
        switch (s.drums) {
            case Drums::Light:
                p = {"x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
                break;
            case Drums::Soft:
                p = {"x.........x.....", "........x.......", "xxxxxxxxxxxxxxxx"};
                break;
            case Drums::Dance:
                p = {"x...x...x...x...", "....c.......c...", "..o...o...o...o."};
                break;
            case Drums::March:
                p = {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x."};
                break;
            case Drums::Funk:
                p = {"x..x..x...x..x..", "....x..g.g..x..g", "xxxxxxxxxxxxxxxx"};
                break;
            case Drums::Chip:
                p = {"x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x."};
                break;
        }
        const double step16 = beat / 4;
        for (int i = 0; i < 16; ++i) {
            const double at = t0 + i * step16;
            if (p.kick[i] == 'x') Kick(drums, at, 0.9);
            // In the last beat of a fill bar four snare hits replace whatever the pattern holds
            // there, claps included.
            const char sn = fill && i >= 12 ? 'x' : p.snare[i];
            if (sn == 'x') Snare(drums, rng, at, s.drums == Drums::Chip ? 0.45 : 0.6);
            // A ghost note: the same snare, barely audible, for the groove between the main hits.
            if (sn == 'g') Snare(drums, rng, at, 0.18);
            if (sn == 'c') Clap(drums, rng, at, 0.7);
            const char hat = p.hat[i];
            if (hat == 'x') {
                // Uneven loudness keeps the hats from sounding mechanical: Soft stresses the beat,
                // the others the even steps. Soft also gets a slower attack and a longer decay,
                // closer to a brush.
                const double accent =
                    s.drums == Drums::Soft ? (i % 4 == 0 ? 0.14 : 0.07) : (i % 2 == 0 ? 0.22 : 0.12);
                NoiseHit(drums, rng, at, accent, Biquad::Highpass(7000, 0.7, kRate),
                         s.drums == Drums::Soft ? 0.03 : 0.015, 0.06, s.drums == Drums::Soft ? 0.008 : 0.001);
            } else if (hat == 'o') {
                // An open hat: a longer decay than the closed one and a tail of 0.25 s.
                NoiseHit(drums, rng, at, 0.2, Biquad::Highpass(6500, 0.7, kRate), 0.09, 0.25);
            }
        }
        // Two falling toms on the last beat of a four-bar group lead into the cymbal that opens
        // the next.
        if (s.drums == Drums::March && b % 4 == 3) {
            Tom(drums, t0 + 3 * beat, 0.6, 180);
            Tom(drums, t0 + 3.5 * beat, 0.6, 130);
        }
        if (s.drums == Drums::March && b % 4 == 0) {
            // A long noise tail serves as the cymbal.
            NoiseHit(drums, rng, t0, 0.25, Biquad::Highpass(4500, 0.6, kRate), 0.5, 1.6);
        }
    }

    Loop mix(frames);
    mix.Mix(lead, 1.0);
    mix.Mix(keys, 1.0);
    mix.Mix(arp, 0.8);
    mix.Mix(bass, 0.8);
    mix.Mix(drums, 0.7);
    double peak = 0;
    for (double v : mix.s) peak = std::max(peak, std::abs(v));
    // Scales the loudest sample to 0.7 whatever the instruments add up to: a peak of 1.4 gives a
    // gain of 0.5. A silent mix would divide by zero, so it gets 0.
    const double gain = peak > 0 ? 0.7 / peak : 0.0;
    platform::AudioClip clip;
    clip.name = name;
    clip.sampleRate = kRate;
    clip.channels = 1;
    clip.samples.reserve(frames);
    for (double v : mix.s) clip.samples.push_back(static_cast<float>(v * gain));
    return clip;
}

const std::vector<std::pair<std::string, TuneSheet>>& Tunes() {
    using R = std::vector<std::vector<double>>;
    // Built on the first call and kept, so the references handed out stay valid. The order here is
    // the order of MusicNames, and a new entry appears there by itself.
    static const std::vector<std::pair<std::string, TuneSheet>> tunes = {
        // The title: bright and open, bells over a pad and a plucked arpeggio.
        {"Title",
         {112,
          60,
          kMajor,
          {0, 4, 5, 3, 0, 4, 3, 4, 5, 3, 0, 4, 5, 3, 4, 4},
          "AABA",
          R{{1, 1, 2}, {1.5, 0.5, 1, 1}, {2, 1, 1}, {1, 0.5, 0.5, 2}},
          Lead::Bell,
          Keys::Pad,
          Bass::RootFifth,
          Drums::Light,
          true,
          2,
          12,
          0.35,
          11}},
        // Home: relaxed, a marimba tune over electric piano and a walking bass.
        {"Home",
         {92,
          65,
          kMajor,
          {0, 5, 1, 4, 0, 5, 1, 4, 3, 2, 1, 4, 0, 5, 1, 4},
          "ABCA",
          R{{1.5, 0.5, 2}, {1, 1, 1, -1}, {0.5, 0.5, 1, 2}, {3, -1}},
          Lead::Marimba,
          Keys::EPiano,
          Bass::Walking,
          Drums::Soft,
          false,
          0,
          10,
          0.25,
          22}},
        // The puzzle: quick and bouncy, a square lead over a dance beat.
        {"Puzzle",
         {136,
          67,
          kMajor,
          {0, 3, 5, 4, 0, 3, 5, 4, 3, 4, 2, 5, 3, 4, 0, 0, 0, 3, 5, 4, 0, 3, 4, 0},
          "AABBAC",
          R{{0.5, 0.5, 1, 0.5, 0.5, 1}, {1, 0.5, 0.5, 1, 1}, {0.5, 0.5, 0.5, 0.5, 2}, {1.5, 0.5, 1, 1}},
          Lead::Square,
          Keys::Organ,
          Bass::Eighths,
          Drums::Dance,
          false,
          0,
          11,
          0.2,
          33}},
        // The result: a proud little march with brass and toms.
        {"Result",
         {120,
          62,
          kMajor,
          {0, 3, 4, 0, 5, 1, 4, 4, 0, 3, 4, 5, 3, 4, 0, 0},
          "ABAC",
          R{{1, 0.5, 0.5, 2}, {0.75, 0.25, 1, 2}, {1, 1, 1, 1}, {2, 2}},
          Lead::Brass,
          Keys::Pad,
          Bass::RootFifth,
          Drums::March,
          false,
          0,
          10,
          0.15,
          44}},
        // Second puzzle choice: a minor funk groove with a plucked lead.
        {"Puzzle2",
         {124,
          57,
          kDorian,
          {0, 0, 3, 3, 0, 0, 6, 4, 5, 6, 0, 0, 5, 6, 4, 4, 0, 0, 3, 3, 0, 6, 4, 0},
          "AABCAA",
          R{{0.75, 0.75, 0.5, 1, -1}, {0.5, 0.5, 0.5, 0.5, 1, 1}, {1.5, 0.5, 2}, {-0.5, 0.5, 0.5, 0.5, 2}},
          Lead::Pluck,
          Keys::EPiano,
          Bass::Syncopated,
          Drums::Funk,
          false,
          0,
          9,
          0.3,
          55}},
        // Third puzzle choice: fast chip-tune with running arpeggios.
        {"Puzzle3",
         {150,
          58,
          kMajor,
          {0, 5, 3, 4, 0, 5, 3, 4, 5, 3, 4, 0, 5, 3, 4, 4, 0, 5, 3, 4, 0, 5, 4, 0, 3, 4, 5, 5, 3, 4, 0, 0},
          "AABBAACA",
          R{{0.5, 0.5, 0.5, 0.5, 1, 1}, {1, 1, 0.5, 0.5, 1}, {0.25, 0.25, 0.5, 1, 2}, {1.5, 0.5, 2}},
          Lead::Chip,
          Keys::None,
          Bass::Chip,
          Drums::Chip,
          true,
          0,
          11,
          0.0,
          66}},
    };
    return tunes;
}

}  // namespace

// Collected once from Tunes, so the list of names cannot drift from the sheets.
const std::vector<std::string>& MusicNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, sheet] : Tunes()) out.push_back(name);
        return out;
    }();
    return names;
}

// Renders afresh on each call, and the same sheet gives the same samples because the generator
// starts from its seed. Names must match exactly; an unknown one gives an empty result.
std::optional<platform::AudioClip> MakeMusic(const std::string& name) {
    for (const auto& [tuneName, sheet] : Tunes()) {
        if (tuneName == name) return Render(name, sheet);
    }
    return std::nullopt;
}

}  // namespace synth
