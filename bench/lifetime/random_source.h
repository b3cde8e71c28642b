#pragma once
// The benchmark's one source of chance: splitmix64, the same sequence on every host, so that a
// seed gives the same lifetimes everywhere.
#include <cstdint>

namespace lifetime {

class RandomSource {
  public:
    explicit RandomSource(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number from `low` to `high`, both included.
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
    }
    bool percentChance(int percent) { return between(1, 100) <= percent; }

  private:
    uint64_t state_;
};

// The seed of one lifetime, from the run's seed, the setting and the lifetime's number: a
// setting's lifetimes are the same whichever other settings run beside it.
inline uint64_t lifetimeSeed(uint64_t runSeed, int setting, int lifetimeNumber) {
    RandomSource mix(runSeed ^ (uint64_t(setting) << 32) ^ uint64_t(lifetimeNumber));
    return mix.next();
}

}  // namespace lifetime
