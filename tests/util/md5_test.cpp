/*
 * Checks the MD5 functions against known digests, against OpenSSL's EVP MD5 on generated messages,
 * and on the byte counter. A message is hashed either in one call through MD5Digest, or through
 * MD5Init, any number of MD5Update calls and MD5Final on one MD5Context. Both ways must give the
 * digest OpenSSL computes for the whole message. The last test writes the context's count fields
 * directly before updating.
 */
#include "util/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace
{
// Turns a 16-byte digest into 32 lowercase hex characters, high nibble first: byte 0xd4 gives 'd'
// then '4'.
std::string Hex(const unsigned char* d)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i)
    {
        s += kHex[d[i] >> 4];
        s += kHex[d[i] & 15];
    }
    return s;
}

std::string Digest(const std::string& message)
{
    unsigned char d[16];
    // The length is cast to uint32_t, so the messages hashed here stay far below 4 GiB.
    MD5Digest(message.data(), uint32_t(message.size()), d);
    return Hex(d);
}

std::string Reference(const unsigned char* data, size_t size)
{
    unsigned char d[16];
    // The null length pointer is allowed because MD5 always writes 16 bytes; the null engine
    // selects the default implementation.
    EVP_Digest(data, size, d, nullptr, EVP_md5(), nullptr);
    return Hex(d);
}
} // namespace

TEST(Md5, Rfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [message, digest] : cases)
        EXPECT_EQ(Digest(message), digest) << message;
}

TEST(Md5, PaddingBoundaries)
{
    // MD5 padding adds one 0x80 byte and an 8-byte length. So 55 bytes still fit in one 64-byte
    // block, while 56 need a second, and the same holds at 119 and 120; the other lengths sit on
    // either side of whole blocks.
    for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129})
    {
        std::string m(n, 'x');
        for (size_t i = 0; i < n; ++i)
            m[i] = char(i * 7 + 1);
        EXPECT_EQ(Digest(m), Reference(reinterpret_cast<const unsigned char*>(m.data()), n)) << n;
    }
}

TEST(Md5, RandomMessagesInRandomPiecesMatchOpenSsl)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round)
    {
        // The first 100 rounds use lengths below 300, so short messages are tested often; the
        // later rounds go up to 99999 bytes.
        std::vector<unsigned char> data(rng() % (round < 100 ? 300 : 100000));
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(rng());
        MD5Context context;
        MD5Init(&context);
        size_t pos = 0;
        while (pos < data.size())
        {
            // Pieces are below 8 bytes half the time and below 200 otherwise. A remainder of 0
            // gives an empty update, and std::min keeps the last piece inside the data.
            size_t piece = std::min<size_t>(data.size() - pos, rng() % (rng() % 2 ? 8 : 200));
            MD5Update(&context, data.data() + pos, uint32_t(piece)); // empty pieces included
            pos += piece;
        }
        unsigned char d[16];
        MD5Final(&context, d);
        const std::string expected = Reference(data.data(), data.size());
        EXPECT_EQ(Hex(d), expected) << data.size();
        unsigned char whole[16];
        // The same bytes hashed in a single call must give the same digest as the piecewise run.
        MD5Digest(data.data(), uint32_t(data.size()), whole);
        EXPECT_EQ(Hex(whole), expected);
    }
}

TEST(Md5, ByteCountCarriesIntoHighWord)
{
    // A context that has already counted 2^32 - 8 bytes: the next 16 wrap the low word.
    MD5Context context{};
    MD5Init(&context);
    // 0xFFFFFFF8 plus the 8 bytes below reaches 2^32, so the low word wraps to 0 and carries 1
    // into countHigh. The next 16 bytes then leave countLow at 16; the counts are in bytes.
    context.countLow = 0xFFFFFFF8u;
    const unsigned char block[16] = {};
    MD5Update(&context, block, 8);
    MD5Update(&context, block, 16);
    EXPECT_EQ(context.countHigh, 1u);
    EXPECT_EQ(context.countLow, 16u);
}
