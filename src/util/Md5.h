#pragma once
// MD5 message digest (RFC 1321); recognises the card site's placeholder image.
#include <cstdint>

struct MD5Context
{
    uint32_t countLow;        // message bytes so far, modulo 2^32
    uint32_t countHigh;       // carries of countLow
    uint32_t state[4];        // A, B, C, D
    unsigned char buffer[64]; // bytes of the current, incomplete block (countLow % 64 of them)
};

// The digest of length bytes at data into the 16 bytes at digest.
void MD5Digest(const void* data, uint32_t length, unsigned char* digest);

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* data, uint32_t length);
// Pads and writes the digest; the context is left as it is.
void MD5Final(MD5Context* context, unsigned char* digest);
void MD5Transform(MD5Context* context, const unsigned char* block);
