// A small deterministic pseudo-random source (splitmix64). The sample data
// must be byte-identical for a given seed on every platform and library
// version, so it does not use the standard distributions.
#pragma once

#include <cstdint>

namespace sampledb {

// The splitmix64 finaliser: a bijective scramble of 64 bits.
constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

class Rng {
  public:
    // One independent stream per (seed, stream) pair.
    Rng(std::uint64_t seed, std::uint64_t stream) : state_(mix64(seed) ^ mix64(~stream)) {}

    std::uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        return mix64(state_);
    }

    // Uniform enough in [0, n) for n well below 2^32; requires n > 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

    // Uniform in [lo, hi]; requires lo <= hi.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

    // True with probability num / den.
    bool chance(std::uint32_t num, std::uint32_t den) { return below(den) < num; }

  private:
    std::uint64_t state_;
};

}  // namespace sampledb
