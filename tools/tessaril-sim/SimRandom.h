#pragma once
// The simulator's one generator, SplitMix64: small and fixed, so that the invented cards and the noise of
// the test pictures are the same on every machine and every run.
#include <cstdint>

namespace tsim
{

// The next value of the sequence; advances state.
inline uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace tsim
