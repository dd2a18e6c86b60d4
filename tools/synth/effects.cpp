// Sound effects: each one is short, starts and ends at silence, and fits what it marks in the game
// (a bell for a chain link, ice for a cleared piece, a whistle for time up, a crash for a bomb).
#include <functional>
#include <map>

#include "dsp.h"
#include "synth.h"

namespace synth {
namespace {

constexpr int kRate = kSampleRate;

enum class Wave { Sine, Triangle, Saw, Square };

using Curve = std::function<double(double)>;

// Adds a tone whose frequency and loudness follow curves over its own time (seconds from start).
void AddTone(Track& t, double start, double length, const Curve& hz, const Curve& env, Wave wave = Wave::Sine,
             double brightness = 0.0) {
    double phase = 0.0;
    OnePole tone(brightness > 0 ? brightness : kRate * 0.5, kRate);
    const size_t first = t.Index(start);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t k = 0; k < count; ++k) {
        const double u = static_cast<double>(k) / kRate;
        const double f = hz(u);
        const double dt = f / kRate;
        double v = 0;
        switch (wave) {
            case Wave::Sine:
                v = std::sin(kTwoPi * phase);
                break;
            case Wave::Triangle:
                v = Triangle(phase);
                break;
            case Wave::Saw:
                v = Saw(phase, dt);
                break;
            case Wave::Square:
                v = Pulse(phase, dt);
                break;
        }
        if (brightness > 0) v = tone.Process(v);
        t.Add(first + k, v * env(u));
        phase += dt;
        phase -= std::floor(phase);
    }
}

Curve Fixed(double hz) {
    return [hz](double) { return hz; };
}

// A glide from one frequency to another over `time` (exponential, as the ear hears pitch).
Curve Glide(double from, double to, double time) {
    return [=](double u) { return from * std::pow(to / from, std::min(u / time, 1.0)); };
}

struct Partial {
    double ratio, amp, tau;
};

// A struck metal or glass tone: partials each with its own decay; those above the Nyquist
// frequency are left out.
void AddBell(Track& t, double start, double hz, double amp, double length,
             std::initializer_list<Partial> partials) {
    for (const Partial& p : partials) {
        const double f = hz * p.ratio;
        if (f > kRate * 0.45) continue;
        AddTone(t, start, length, Fixed(f),
                [=](double u) { return amp * p.amp * Strike(u, 0.0015, p.tau, length); });
    }
}

// Adds filtered noise with a loudness curve; the filter follows `hz` (band-pass of quality q,
// or low-pass / high-pass when kind is 0 / 1).
void AddNoise(Track& t, Rng& rng, double start, double length, const Curve& hz, double q, const Curve& env,
              int kind = 2) {
    Biquad filter = kind == 0   ? Biquad::Lowpass(hz(0), q, kRate)
                    : kind == 1 ? Biquad::Highpass(hz(0), q, kRate)
                                : Biquad::Bandpass(hz(0), q, kRate);
    const size_t first = t.Index(start);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t k = 0; k < count; ++k) {
        const double u = static_cast<double>(k) / kRate;
        if (k % 16 == 0) filter.Retune(kind, hz(u), q, kRate);
        t.Add(first + k, filter.Process(rng.Noise()) * env(u));
    }
}

// A plucked string (Karplus-Strong): bright attack, warm decay.
void AddPluck(Track& t, Rng& rng, double start, double hz, double amp, double length,
              double damping = 0.996) {
    const int period = std::max(2, static_cast<int>(std::lround(kRate / hz)));
    std::vector<double> line(period);
    OnePole shape(hz * 6, kRate);
    for (double& v : line) v = shape.Process(rng.Noise());
    const size_t first = t.Index(start);
    const size_t count = static_cast<size_t>(length * kRate);
    double last = 0;
    for (size_t k = 0; k < count; ++k) {
        const double u = static_cast<double>(k) / kRate;
        const size_t i = k % period;
        const double v = line[i];
        line[i] = damping * 0.5 * (v + last);
        last = v;
        t.Add(first + k, v * amp * Strike(u, 0.001, length, length));
    }
}

const std::initializer_list<Partial> kSmallBell = {
    {1.0, 1.0, 0.30}, {2.0, 0.35, 0.16}, {2.76, 0.45, 0.20}, {5.40, 0.22, 0.09}, {8.93, 0.10, 0.05}};
const std::initializer_list<Partial> kChime = {{1.0, 1.0, 0.35}, {2.0, 0.25, 0.2}, {3.0, 0.10, 0.12}};
const std::initializer_list<Partial> kGlass = {{1.0, 1.0, 0.12}, {2.32, 0.5, 0.07}, {4.25, 0.3, 0.04}};

// --- chain and clear pairs -----------------------------------------------------------------

Track SmallBell(Rng& rng) {
    Track t(0.6, kRate);
    AddBell(t, 0.0, 1568.0, 0.8, 0.6, kSmallBell);  // G6
    AddNoise(t, rng, 0.0, 0.01, Fixed(6000), 1.0, [](double u) { return 0.15 * (1 - u / 0.01); });
    return t;
}

Track Freeze(Rng& rng) {
    Track t(0.7, kRate);
    // Ice cracking: a spray of glassy pings over a bright hiss that freezes away.
    for (int i = 0; i < 7; ++i) {
        double at = rng.Range(0.0, 0.14);
        AddBell(t, at, rng.Range(2300, 5200), rng.Range(0.25, 0.45), 0.35, kGlass);
    }
    AddNoise(t, rng, 0.0, 0.45, Glide(7000, 3500, 0.45), 1.2,
             [](double u) { return 0.35 * Strike(u, 0.003, 0.08, 0.45); });
    AddTone(
        t, 0.02, 0.6, Glide(3200, 2600, 0.6), [](double u) { return 0.12 * Strike(u, 0.02, 0.2, 0.6); },
        Wave::Sine);
    return t;
}

Track ChainPop(Rng&) {
    Track t(0.12, kRate);
    // A bubble: a sine that leaps upward as it bursts.
    AddTone(t, 0.0, 0.12, Glide(420, 1300, 0.045), [](double u) { return Strike(u, 0.002, 0.03, 0.12); });
    return t;
}

Track ClearPop(Rng& rng) {
    Track t(0.55, kRate);
    for (int i = 0; i < 9; ++i) {
        double at = rng.Range(0.0, 0.3);
        double from = rng.Range(300, 700);
        AddTone(t, at, 0.1, Glide(from, from * 3.0, 0.04),
                [](double u) { return 0.55 * Strike(u, 0.002, 0.025, 0.1); });
    }
    AddNoise(
        t, rng, 0.0, 0.5, Fixed(5000), 0.7, [](double u) { return 0.12 * Strike(u, 0.01, 0.12, 0.5); }, 1);
    return t;
}

Track ChainHarp(Rng& rng) {
    Track t(0.8, kRate);
    AddPluck(t, rng, 0.0, 880.0, 0.9, 0.8);
    return t;
}

Track ClearHarp(Rng& rng) {
    Track t(1.3, kRate);
    const double notes[] = {72, 74, 76, 79, 81, 84, 86, 88, 91};  // C major pentatonic upward
    for (int i = 0; i < 9; ++i) AddPluck(t, rng, i * 0.035, MidiToHz(notes[i]), 0.45, 1.3 - i * 0.035);
    return t;
}

// --- puzzle events ---------------------------------------------------------------------------

Track Magic03(Rng& rng) {
    Track t(0.65, kRate);
    // A rising sparkle sweep as a chain flashes away.
    AddTone(
        t, 0.0, 0.5, Glide(600, 2400, 0.35),
        [](double u) {
            return 0.45 * Adsr(u, 0.03, 0.1, 0.8, 0.25, 0.25) * (0.75 + 0.25 * std::sin(kTwoPi * 28 * u));
        },
        Wave::Triangle, 5000);
    for (int i = 0; i < 6; ++i)
        AddBell(t, 0.05 + i * 0.06, MidiToHz(84 + 2 * i + rng.Int(0, 1)), 0.22, 0.3, kGlass);
    return t;
}

Track Crash(Rng& rng) {
    Track t(1.3, kRate);
    // Blast: noise whose brightness falls away, a deep thump, then scattered crackle.
    AddNoise(
        t, rng, 0.0, 1.25, Glide(7000, 250, 0.9), 0.7,
        [](double u) { return 1.0 * Strike(u, 0.004, 0.32, 1.25); }, 0);
    AddTone(t, 0.0, 0.6, Glide(110, 38, 0.4), [](double u) { return 0.9 * Strike(u, 0.003, 0.16, 0.6); });
    for (int i = 0; i < 30; ++i) {
        double at = 0.05 + rng.Range(0.0, 0.7);
        AddNoise(t, rng, at, 0.012, Fixed(rng.Range(1500, 4000)), 2.0,
                 [&](double u) { return 0.5 * (1 - at) * (1 - u / 0.012); });
    }
    return t;
}

Track Whistle(Rng& rng) {
    Track t(1.35, kRate);
    // A pea whistle: a bright tone warbling fast as the pea spins, with breath; short then long.
    auto blast = [&](double start, double length) {
        auto env = [=](double u) { return Adsr(u, 0.02, 0.05, 0.85, 0.07, length - 0.07); };
        AddTone(
            t, start, length, [](double u) { return 2900 + 140 * std::sin(kTwoPi * 27 * u); },
            [=](double u) { return 0.7 * env(u) * (0.75 + 0.25 * std::sin(kTwoPi * 27 * u + 1.0)); });
        AddTone(
            t, start, length, [](double u) { return 5800 + 280 * std::sin(kTwoPi * 27 * u); },
            [=](double u) { return 0.08 * env(u); });
        AddNoise(t, rng, start, length, Fixed(2900), 6.0, [=](double u) { return 0.12 * env(u); });
    };
    blast(0.0, 0.22);
    blast(0.32, 1.0);
    return t;
}

Track Decision9(Rng&) {
    Track t(0.12, kRate);
    // The count-down tick: a clean, short pip.
    AddTone(t, 0.0, 0.12, Fixed(1320), [](double u) { return 0.8 * Strike(u, 0.002, 0.04, 0.12); });
    AddTone(t, 0.0, 0.12, Fixed(2640), [](double u) { return 0.15 * Strike(u, 0.002, 0.02, 0.12); });
    return t;
}

Track Correct5(Rng&) {
    Track t(0.95, kRate);
    // Something happens: a bright rising arpeggio that rings out.
    const double notes[] = {84, 88, 91, 96};  // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i)
        AddBell(t, i * 0.07, MidiToHz(notes[i]), i == 3 ? 0.6 : 0.45, 0.95 - i * 0.07, kChime);
    return t;
}

Track Shine(Rng& rng) {
    Track t(1.4, kRate);
    // The gauge is full: a shimmering cascade over a soft swell.
    const double scale[] = {84, 86, 88, 91, 93, 96, 98, 100, 103};
    for (int i = 0; i < 14; ++i) {
        double at = i * 0.045 + rng.Range(0.0, 0.01);
        AddBell(t, at, MidiToHz(scale[i % 9] + (i >= 9 ? 0 : 0)), 0.25, 0.6, kGlass);
    }
    for (double m : {72.0, 76.0, 79.0}) {
        AddTone(
            t, 0.0, 1.4, Fixed(MidiToHz(m)), [](double u) { return 0.12 * Adsr(u, 0.3, 0.2, 0.7, 0.7, 0.7); },
            Wave::Saw, 1800);
    }
    return t;
}

Track Blink(Rng&) {
    Track t(0.45, kRate);
    // Pieces turning into bombs: quick alternating blips, like a warning light.
    for (int i = 0; i < 5; ++i) {
        double hz = i % 2 == 0 ? 1760 : 2349;
        AddTone(
            t, i * 0.08, 0.06, Fixed(hz),
            [](double u) { return 0.35 * Adsr(u, 0.003, 0.01, 0.8, 0.02, 0.04); }, Wave::Square, 4000);
    }
    return t;
}

Track MagicChant(Rng& rng) {
    Track t(1.6, kRate);
    // Blockers appear: a dark, wavering minor chord that swells and fades, under a low whoosh.
    for (double m : {45.0, 48.0, 52.0, 58.0}) {
        for (double detune : {-0.08, 0.08}) {
            double hz = MidiToHz(m + detune);
            AddTone(
                t, 0.0, 1.6, Fixed(hz),
                [](double u) {
                    return 0.16 * Adsr(u, 0.35, 0.3, 0.7, 0.8, 0.8) * (0.7 + 0.3 * std::sin(kTwoPi * 6 * u));
                },
                Wave::Saw, 900);
        }
    }
    AddNoise(t, rng, 0.0, 1.4, Glide(300, 1200, 1.0), 2.0,
             [](double u) { return 0.3 * Adsr(u, 0.5, 0.2, 0.6, 0.7, 0.7); });
    return t;
}

Track MagicGravity(Rng& rng) {
    Track t(1.0, kRate);
    // Pieces changing: a wobbling glide that falls, with a falling whoosh.
    AddTone(
        t, 0.0, 0.95,
        [](double u) {
            return 1200.0 * std::pow(150.0 / 1200.0, std::min(u / 0.8, 1.0)) *
                   (1 + 0.08 * std::sin(kTwoPi * 8 * u));
        },
        [](double u) { return 0.5 * Adsr(u, 0.03, 0.2, 0.7, 0.3, 0.65); }, Wave::Triangle, 3000);
    AddNoise(t, rng, 0.0, 0.9, Glide(4000, 400, 0.9), 1.5,
             [](double u) { return 0.35 * Adsr(u, 0.1, 0.2, 0.6, 0.4, 0.5); });
    return t;
}

Track Decision20(Rng&) {
    Track t(0.5, kRate);
    // Tickets drop out: a coin pick-up, short low note then a ringing higher one.
    AddTone(
        t, 0.0, 0.08, Fixed(988), [](double u) { return 0.5 * Adsr(u, 0.002, 0.01, 0.9, 0.01, 0.07); },
        Wave::Square, 3500);
    AddTone(
        t, 0.075, 0.42, Fixed(1319), [](double u) { return 0.5 * Strike(u, 0.002, 0.13, 0.42); },
        Wave::Square, 3500);
    return t;
}

// --- dialogs and buttons ---------------------------------------------------------------------

Track Decision25(Rng&) {
    Track t(0.85, kRate);
    // Ready to play: a quick upward fanfare arpeggio ending on a ringing chord.
    const double notes[] = {79, 84, 88, 91};
    for (int i = 0; i < 4; ++i) AddBell(t, i * 0.045, MidiToHz(notes[i]), 0.4, 0.8 - i * 0.045, kChime);
    for (double m : {79.0, 84.0, 88.0}) {
        AddTone(
            t, 0.14, 0.7, Fixed(MidiToHz(m)), [](double u) { return 0.1 * Strike(u, 0.01, 0.25, 0.7); },
            Wave::Saw, 2500);
    }
    return t;
}

Track Decision22(Rng&) {
    Track t(0.4, kRate);
    // A window opens: a soft upward slide into a light ping.
    AddTone(t, 0.0, 0.07, Glide(500, 900, 0.06),
            [](double u) { return 0.45 * Adsr(u, 0.005, 0.02, 0.7, 0.02, 0.05); });
    AddBell(t, 0.05, 1760, 0.45, 0.34, kChime);
    return t;
}

Track Decision24(Rng&) {
    Track t(0.45, kRate);
    // A choice is made: "pi-pon", two bell notes a fifth apart.
    AddBell(t, 0.0, 880, 0.5, 0.12, kChime);
    AddBell(t, 0.08, 1319, 0.55, 0.37, kChime);
    return t;
}

Track Decision4(Rng& rng) {
    Track t(1.0, kRate);
    // Start the game, or a reward arrives: "ta-da", a short note and a full bright chord.
    AddBell(t, 0.0, MidiToHz(79), 0.45, 0.15, kChime);
    for (double m : {84.0, 88.0, 91.0, 96.0}) AddBell(t, 0.11, MidiToHz(m), 0.3, 0.89, kChime);
    AddTone(
        t, 0.11, 0.85, Fixed(MidiToHz(60)), [](double u) { return 0.25 * Strike(u, 0.01, 0.3, 0.85); },
        Wave::Triangle);
    for (int i = 0; i < 6; ++i) AddBell(t, 0.15 + i * 0.05, MidiToHz(100 + rng.Int(0, 4)), 0.1, 0.3, kGlass);
    return t;
}

Track Button03(Rng&) {
    Track t(0.36, kRate);
    // Refused: a low two-step buzz downward.
    auto buzz = [&](double start, double hz) {
        for (double detune : {0.995, 1.005}) {
            AddTone(
                t, start, 0.14, Fixed(hz * detune),
                [](double u) { return 0.35 * Adsr(u, 0.004, 0.02, 0.85, 0.03, 0.11); }, Wave::Square, 1800);
        }
    };
    buzz(0.0, 330);
    buzz(0.17, 247);
    return t;
}

Track Button04(Rng& rng) {
    Track t(0.8, kRate);
    // Received: a happy quick climb with a glittering tail.
    const double notes[] = {84, 88, 91, 96};
    for (int i = 0; i < 4; ++i) {
        AddTone(
            t, i * 0.05, 0.5, Fixed(MidiToHz(notes[i])),
            [](double u) { return 0.4 * Strike(u, 0.003, 0.15, 0.5); }, Wave::Triangle);
    }
    for (int i = 0; i < 8; ++i) AddBell(t, 0.2 + i * 0.04, MidiToHz(98 + rng.Int(0, 7)), 0.12, 0.35, kGlass);
    return t;
}

Track Button16(Rng& rng) {
    Track t(0.07, kRate);
    // A small button: a short, rounded tap.
    AddTone(t, 0.0, 0.07, Glide(1000, 700, 0.03),
            [](double u) { return 0.7 * Strike(u, 0.001, 0.018, 0.07); });
    AddNoise(t, rng, 0.0, 0.006, Fixed(3000), 1.0, [](double u) { return 0.2 * (1 - u / 0.006); });
    return t;
}

Track Button13(Rng&) {
    Track t(0.12, kRate);
    // Close or back: a short downward blip.
    AddTone(t, 0.0, 0.12, Glide(900, 480, 0.09),
            [](double u) { return 0.65 * Adsr(u, 0.003, 0.03, 0.7, 0.05, 0.07); });
    return t;
}

Track Button23(Rng&) {
    Track t(0.6, kRate);
    // "Don't touch me!": a springy comic boing.
    AddTone(
        t, 0.0, 0.6,
        [](double u) {
            return 230.0 * (1 + 0.35 * std::exp(-u / 0.25) * std::sin(kTwoPi * 13 * u)) * (1 + 0.3 * u);
        },
        [](double u) { return 0.7 * Strike(u, 0.004, 0.22, 0.6); }, Wave::Triangle, 2500);
    return t;
}

Track Cursor1(Rng&) {
    Track t(0.05, kRate);
    // The next story line: a faint, high tick.
    AddTone(t, 0.0, 0.05, Fixed(2000), [](double u) { return 0.5 * Strike(u, 0.001, 0.01, 0.05); });
    return t;
}

Track Page(Rng& rng) {
    Track t(0.42, kRate);
    // Turning a page: a papery swish that rises and falls, with a little flutter.
    AddNoise(
        t, rng, 0.0, 0.4, [](double u) { return 1500 + 2500 * std::sin(kPi * std::min(u / 0.4, 1.0)); }, 1.2,
        [](double u) {
            return 0.6 * Adsr(u, 0.12, 0.05, 0.8, 0.2, 0.2) * (0.8 + 0.2 * std::sin(kTwoPi * 38 * u));
        });
    return t;
}

struct EffectDef {
    Track (*make)(Rng&);
    double peak;  // loudness of the effect against the others (linear peak)
};

const std::map<std::string, EffectDef>& Effects() {
    static const std::map<std::string, EffectDef> effects = {
        {"small-bell02", {SmallBell, 0.60}},
        {"freeze10", {Freeze, 0.60}},
        {"chain-pop1", {ChainPop, 0.60}},
        {"clear-pop1", {ClearPop, 0.60}},
        {"chain-harp1", {ChainHarp, 0.60}},
        {"clear-harp1", {ClearHarp, 0.60}},
        {"magic03", {Magic03, 0.55}},
        {"crash16_b", {Crash, 0.85}},
        {"police-whistle2", {Whistle, 0.70}},
        {"decision9", {Decision9, 0.55}},
        {"correct5", {Correct5, 0.65}},
        {"shine1", {Shine, 0.65}},
        {"blink1", {Blink, 0.55}},
        {"magic-chant1", {MagicChant, 0.70}},
        {"magic-gravity1", {MagicGravity, 0.65}},
        {"decision20", {Decision20, 0.55}},
        {"decision25", {Decision25, 0.65}},
        {"decision22", {Decision22, 0.55}},
        {"decision24", {Decision24, 0.55}},
        {"decision4", {Decision4, 0.70}},
        {"button03", {Button03, 0.60}},
        {"button04", {Button04, 0.60}},
        {"button16", {Button16, 0.50}},
        {"button13", {Button13, 0.50}},
        {"button23", {Button23, 0.65}},
        {"cursor1", {Cursor1, 0.35}},
        {"page", {Page, 0.55}},
    };
    return effects;
}

}  // namespace

const std::vector<std::string>& EffectNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, def] : Effects()) out.push_back(name);
        return out;
    }();
    return names;
}

std::optional<platform::AudioClip> MakeEffect(const std::string& name) {
    auto it = Effects().find(name);
    if (it == Effects().end()) return std::nullopt;
    Rng rng(Hash(name));
    Track t = it->second.make(rng);
    t.Normalise(it->second.peak);
    t.Fades(0.001, 0.004);
    platform::AudioClip clip;
    clip.name = name;
    clip.sampleRate = kRate;
    clip.channels = 1;
    clip.samples.assign(t.s.begin(), t.s.end());
    return clip;
}

}  // namespace synth
