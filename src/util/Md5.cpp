/*
 * Computes MD5 digests in the streaming style. MD5Init sets the four state words and zeroes the
 * count. MD5Update feeds bytes, compressing each full 64-byte block and keeping a partial block's
 * bytes in buffer. MD5Final appends the padding and the bit length through MD5Update, so the last
 * blocks take the same path. MD5Digest runs the three in order for one buffer. Words are read and
 * written byte by byte, lowest first, so results do not depend on the machine's byte order, and
 * the offset into buffer is never stored but taken from countLow modulo 64.
 */
#include "util/Md5.h"

#include <cstring>

namespace
{
inline uint32_t Load32(const unsigned char* p)
{
    // Little-endian whatever the machine; compilers turn this into one load on x86.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes v as four bytes, lowest first, the counterpart of Load32.
inline void Store32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Every shift amount passed in lies between 4 and 23, so neither shift reaches 32.
inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The four round functions, in forms with fewer operations than the textbook ones but equal values.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step: a gains f of the other three, the message word x and the constant t, is rotated left
// by s, and then has b added. It expands to two statements without braces, so it is only used as a
// statement of its own.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                                     \
    a += f(b, c, d) + (x) + (t);                                                                             \
    a = Rotl(a, s) + b;

// Mixes one 64-byte block into state. The block is read as sixteen little-endian words. Four
// rounds of sixteen steps then each use one round function, its own order of words and its own
// shifts, and rotate which of a, b, c, d is updated. The results are added to the incoming state
// word by word rather than stored over it.
void Compress(uint32_t state[4], const unsigned char* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5)
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14)
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5)
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14)
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5)
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14)
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5)
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14)
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

// The four words are MD5's fixed starting values; a context must start here before any MD5Update.
void MD5Init(MD5Context* context)
{
    context->countLow = 0;
    context->countHigh = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

// Compresses one 64-byte block straight into the state. countLow, countHigh and buffer stay as
// they are, so these bytes are not counted in the length that MD5Final writes.
void MD5Transform(MD5Context* context, const unsigned char* block)
{
    Compress(context->state, block);
}

// Adds length to the byte count, then completes any waiting partial block, compresses the whole
// blocks read straight from data and keeps the rest in buffer. Example: with 50 bytes waiting and
// 100 new ones, 14 finish the buffered block, 64 are compressed in place and 22 start a new buffer
// at offset 0.
void MD5Update(MD5Context* context, const void* data, uint32_t length)
{
    if (length == 0)
        return;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    // Taken from the count before this call, so it is where the new bytes go in buffer.
    uint32_t waiting = context->countLow & 63;
    uint32_t low = context->countLow + length;
    // The sum wrapped below the old count, so the carry goes into countHigh.
    if (low < context->countLow)
        ++context->countHigh;
    context->countLow = low;

    // When the new bytes cannot complete the block, this is skipped and they are appended after
    // the waiting ones at the end.
    if (waiting != 0 && length >= 64 - waiting)
    {
        uint32_t fill = 64 - waiting;
        std::memcpy(context->buffer + waiting, in, fill);
        Compress(context->state, context->buffer);
        in += fill;
        length -= fill;
        waiting = 0;
    }
    for (; length >= 64; in += 64, length -= 64)
        Compress(context->state, in);
    if (length != 0)
        std::memcpy(context->buffer + waiting, in, length);
}

void MD5Final(MD5Context* context, unsigned char* digest)
{
    unsigned char bits[8];
    // The bit length is taken before padding because the two MD5Update calls below raise the
    // count. It is countHigh:countLow shifted left by 3, with the top three bits of countLow
    // moving into the high word.
    Store32(bits, context->countLow << 3);
    Store32(bits + 4, (context->countHigh << 3) | (context->countLow >> 29));

    // Only the first byte is 0x80; the other 63 are zero.
    static const unsigned char kPadding[64] = {0x80};
    const uint32_t waiting = context->countLow & 63;
    // Pads to 56 bytes past a block boundary so that the 8 length bytes end a block. With 10 bytes
    // waiting, 46 are added. With 60 waiting, 60 are added, reaching 120 before the length makes
    // 128. With exactly 56 waiting, a whole 64 are added.
    MD5Update(context, kPadding, waiting < 56 ? 56 - waiting : 120 - waiting);
    MD5Update(context, bits, 8);

    // The digest is the four state words, each written lowest byte first.
    for (int i = 0; i < 4; ++i)
        Store32(digest + 4 * i, context->state[i]);
}

void MD5Digest(const void* data, uint32_t length, unsigned char* digest)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, length);
    MD5Final(&context, digest);
}
