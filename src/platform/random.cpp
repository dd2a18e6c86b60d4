/*
 * Draws repeatable pseudo-random numbers from two 64-bit words that SplitMix fills from one seed.
 * The float and integer draws are built on NextU32, so equal seeds and equal calls give equal
 * results.
 */
#include "platform/random.h"

#include "platform/engine.h"

namespace platform {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

void RandomSource::Seed(uint64_t seed) {
    uint64_t x = seed;
    s_[0] = SplitMix(x);
    s_[1] = SplitMix(x);
}

uint32_t RandomSource::NextU32() {
    // xorshift128+
    uint64_t s1 = s_[0];
    const uint64_t s0 = s_[1];
    s_[0] = s0;
    s1 ^= s1 << 23;
    s_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return static_cast<uint32_t>((s_[1] + s0) >> 32);
}

float RandomSource::Value() {
    // The remainder runs from 0 to 16777216 inclusive, so both 0 and 1 can come out.
    return static_cast<float>(NextU32() % 16777217u) / 16777216.0f;
}

int RandomSource::RangeInt(int min, int maxExclusive) {
    // An empty range draws nothing and leaves the sequence where it was.
    if (maxExclusive <= min) return min;
    // Widened first, since the difference of two ints can overflow an int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection sampling keeps every value equally likely.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        // For a span of 10 the limit is 4294967290; the six draws above would favour 0 to 5, so
        // they are drawn again.
        r = NextU32();
    } while (r >= limit);
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
}

float RandomSource::Range(float min, float max) {
    return min + (max - min) * Value();
}

namespace {
// The random source of one running game (a service of its engine).
struct GameRandom {
    RandomSource source{1};
};
}  // namespace

RandomSource& Random() {
    return Engine::Current().Service<GameRandom>().source;
}

}  // namespace platform
