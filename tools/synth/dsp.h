#pragma once
// Small sound-making parts shared by the effects, the music and the voice.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

/// Deterministic noise and choices (xorshift64*).
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (state_ == 0) state_ = 1;
    }
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    /// In [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    /// In [-1, 1).
    double Noise() { return 2.0 * Uniform() - 1.0; }
    /// In [lo, hi].
    int Int(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

  private:
    uint64_t state_;
};

/// A stable seed from a name.
inline uint64_t Hash(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

inline double MidiToHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}
inline double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

/// Second-order filter (RBJ cookbook forms).
class Biquad {
  public:
    static Biquad Lowpass(double hz, double q, double rate) { return Make(0, hz, q, rate); }
    static Biquad Highpass(double hz, double q, double rate) { return Make(1, hz, q, rate); }
    /// Band-pass with 0 dB peak gain.
    static Biquad Bandpass(double hz, double q, double rate) { return Make(2, hz, q, rate); }
    double Process(double x) {
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    /// Changes the tuning and keeps the state (for sweeps).
    void Retune(int kind, double hz, double q, double rate) {
        Biquad f = Make(kind, hz, q, rate);
        b0_ = f.b0_, b1_ = f.b1_, b2_ = f.b2_, a1_ = f.a1_, a2_ = f.a2_;
    }

  private:
    static Biquad Make(int kind, double hz, double q, double rate) {
        hz = std::clamp(hz, 10.0, rate * 0.45);
        const double w = kTwoPi * hz / rate, cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        if (kind == 0) {
            f.b0_ = (1.0 - cw) / 2.0, f.b1_ = 1.0 - cw, f.b2_ = (1.0 - cw) / 2.0;
        } else if (kind == 1) {
            f.b0_ = (1.0 + cw) / 2.0, f.b1_ = -(1.0 + cw), f.b2_ = (1.0 + cw) / 2.0;
        } else {
            f.b0_ = alpha, f.b1_ = 0.0, f.b2_ = -alpha;
        }
        f.a1_ = -2.0 * cw;
        f.a2_ = 1.0 - alpha;
        f.b0_ /= a0, f.b1_ /= a0, f.b2_ /= a0, f.a1_ /= a0, f.a2_ /= a0;
        return f;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// One-pole low-pass.
class OnePole {
  public:
    OnePole(double hz, double rate) { Tune(hz, rate); }
    void Tune(double hz, double rate) { a_ = 1.0 - std::exp(-kTwoPi * std::min(hz, rate * 0.49) / rate); }
    double Process(double x) { return y_ += a_ * (x - y_); }

  private:
    double a_ = 1.0, y_ = 0.0;
};

/// Band-limited correction for a step in a naive oscillator (PolyBLEP).
inline double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

/// Sawtooth in [-1, 1] at phase in [0, 1) with phase step dt.
inline double Saw(double phase, double dt) {
    return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
}

/// Pulse wave with the given duty cycle.
inline double Pulse(double phase, double dt, double duty = 0.5) {
    double v = phase < duty ? 1.0 : -1.0;
    v += PolyBlep(phase, dt);
    double shifted = phase - duty;
    if (shifted < 0) shifted += 1.0;
    v -= PolyBlep(shifted, dt);
    return v;
}

inline double Triangle(double phase) {
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

/// Attack, decay to sustain, release envelope; `held` is the time before the release starts.
inline double Adsr(double t, double attack, double decay, double sustain, double release, double held) {
    auto level = [&](double u) {
        if (u < attack) return u / attack;
        if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
        return sustain;
    };
    if (t < 0) return 0.0;
    if (t < held) return level(t);
    double r = t - held;
    if (r >= release) return 0.0;
    return level(held) * (1.0 - r / release);
}

/// Quick rise and an exponential fall with time constant `tau`, reaching 0 exactly at `length`.
inline double Strike(double t, double attack, double tau, double length) {
    if (t < 0 || t >= length) return 0.0;
    double a = t < attack ? t / attack : 1.0;
    double fall = std::exp(-t / tau);
    double end = std::exp(-length / tau);
    return a * std::max(0.0, (fall - end) / (1.0 - end));
}

/// A mono buffer of samples at a fixed rate, with helpers to add into it.
struct Track {
    explicit Track(double seconds, int rate)
        : rate(rate), s(static_cast<size_t>(std::lround(seconds * rate)), 0.0) {}
    int rate;
    std::vector<double> s;
    size_t Index(double seconds) const {
        return static_cast<size_t>(std::max(0.0, std::round(seconds * rate)));
    }
    void Add(size_t i, double v) {
        if (i < s.size()) s[i] += v;
    }
    double Peak() const {
        double p = 0;
        for (double v : s) p = std::max(p, std::abs(v));
        return p;
    }
    void Scale(double g) {
        for (double& v : s) v *= g;
    }
    /// Scales so that the loudest sample is `peak`.
    void Normalise(double peak) {
        double p = Peak();
        if (p > 0) Scale(peak / p);
    }
    /// Linear fades over the first and last seconds (no clicks at the ends).
    void Fades(double in, double out) {
        const size_t ni = Index(in), no = Index(out);
        for (size_t i = 0; i < ni && i < s.size(); ++i) s[i] *= static_cast<double>(i) / ni;
        for (size_t i = 0; i < no && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / no;
    }
};

}  // namespace synth
