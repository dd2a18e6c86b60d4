#pragma once
// The one seedable random source of the game. Ranges: RangeInt(min, max) excludes max (as the
// play code's integer draws do); RangeIntInclusive includes both; float ranges include both ends.
// Tests and replays seed it; visual-only randomness (particles) uses its own source.
#include <array>
#include <cstdint>

namespace platform {

class RandomSource {
  public:
    explicit RandomSource(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    /// Uniform in [0, 1].
    float Value();
    /// Uniform integer in [min, max); min when max <= min.
    int RangeInt(int min, int maxExclusive);
    /// Uniform integer in [min, max].
    int RangeIntInclusive(int min, int max) { return RangeInt(min, max + 1); }
    /// Uniform float in [min, max].
    float Range(float min, float max);
    /// The whole state, to continue the same sequence elsewhere (a play record).
    std::array<uint64_t, 2> State() const { return {s_[0], s_[1]}; }
    void SetState(const std::array<uint64_t, 2>& s) {
        s_[0] = s[0];
        s_[1] = s[1];
    }

  private:
    uint64_t s_[2];
};

/// The running game's random source (seed 1 until seeded).
RandomSource& Random();

}  // namespace platform
