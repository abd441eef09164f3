/*
 * Hashes strings with SipHash-1-3 under a 128-bit key that DrawSipKey fills from
 * std::random_device during static initialization. The same text therefore hashes to the same
 * value throughout one process but to a different value in another run. KeyedHash hands the text's
 * bytes straight to SipHash13, which keeps no other state.
 */
#include "util/KeyedHash.h"

#include <cstring>
#include <random>

namespace
{
// SipHash-1-3 with a key drawn once per process.
struct SipKey
{
    uint64_t k0, k1;
};

SipKey DrawSipKey()
{
    std::random_device device;
    SipKey key;
    // Each device() call gives an unsigned int; one is shifted into the high half and the other is
    // XORed in, so each key word takes two draws.
    key.k0 = (uint64_t(device()) << 32) ^ device();
    key.k1 = (uint64_t(device()) << 32) ^ device();
    return key;
}

// Drawn once before main runs, so a hash is only comparable with hashes made in the same process.
const SipKey s_sipKey = DrawSipKey();

inline uint64_t Rotl(uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
}

uint64_t SipHash13(const SipKey& key, const char* data, size_t len) noexcept
{
    uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
    uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
    uint64_t v3 = 0x7465646279746573ull ^ key.k1;
    const char* end = data + (len & ~size_t(7));
    for (; data != end; data += 8)
    {
        uint64_t m;
        std::memcpy(&m, data, 8);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // Example: len 11 gives one whole word from bytes 0 to 7, then last = 11 << 56 with bytes 8 to
    // 10 in its three low bytes.
    uint64_t last = uint64_t(len) << 56;
    for (size_t i = 0; i < (len & 7); ++i)
        last |= uint64_t(static_cast<unsigned char>(data[i])) << (8 * i);
    v3 ^= last;
    SipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}
} // namespace

uint64_t KeyedHash(std::string_view text) noexcept
{
    return SipHash13(s_sipKey, text.data(), text.size());
}
