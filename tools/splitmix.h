// A fixed sequence of pseudo-random numbers (Steele, Lea and Flood's splitmix64), the same on every
// system: the generated surveys' and sites' damage and spread, and the tests' and benches' points.
#pragma once

#include <cstdint>

struct SplitMix {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }  // [0, 1)
    long below(long n) { return n <= 0 ? 0 : static_cast<long>(next() % static_cast<uint64_t>(n)); }
    bool chance(int per_mille) { return below(1000) < per_mille; }
};
