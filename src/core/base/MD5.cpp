/*
 * Computes MD5 digests incrementally and folds them into 32 or 64-bit keys. A context goes through
 * MD5Init, any number of MD5Update calls and one MD5Final; between calls it holds the running
 * state, the bit count and the bytes of an unfinished 64-byte block. MD5Update hands each full
 * block to Transform, and MD5Final pads through MD5Update as well, so the same path handles data
 * and padding. The DigestKey functions finish the context themselves and return the folded digest.
 */
#include "core/base/MD5.h"

#include <cstring>

#include "core/base/ByteOrder.h"

namespace
{
// n must stay within 1 to 31, because a shift by 32 is undefined; the steps use 4 to 23.
inline uint32 RotateLeft(uint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Bitwise choice: a set bit in x takes the bit of y, a clear one that of z.
inline uint32 F(uint32 x, uint32 y, uint32 z) { return (x & y) | (~x & z); }
// The same choice with z as the selector between x and y.
inline uint32 G(uint32 x, uint32 y, uint32 z) { return (x & z) | (y & ~z); }
inline uint32 H(uint32 x, uint32 y, uint32 z) { return x ^ y ^ z; }
inline uint32 I(uint32 x, uint32 y, uint32 z) { return y ^ (x | ~z); }

// Only the first argument is changed, and sums wrap modulo 2^32. Callers rotate the four variables
// from step to step instead of moving their values.
#define MD5_STEP(f, a, b, c, d, x, s, ac) \
    a = b + RotateLeft(a + f(b, c, d) + (x) + static_cast<uint32>(ac), s)

// Words are read little-endian byte by byte so the digest does not depend
// on the host's byte order or on the alignment of the input.
void Decode(uint32 out[16], const uint8 in[64])
{
    for (int i = 0; i < 16; ++i)
        out[i] = LoadU32(in + 4 * i);
}

void Encode(uint8* out, const uint32* in, int words)
{
    for (int i = 0; i < words; ++i)
        StoreU32(out + 4 * i, in[i]);
}

// Mixes one 64-byte block into state; the block needs no alignment.
void Transform(uint32 state[4], const uint8 block[64])
{
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    uint32 x[16];
    Decode(x, block);

    // Round 1
    MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    // Each step reads the word the previous one has just written, so the steps cannot be
    // reordered.
    MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    // Round 2
    MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
    // Round 2 advances the word index by 5 modulo 16: 1, 6, 11, 0 and so on.
    MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round 3
    MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
    // Round 3 advances it by 3 from 5: 5, 8, 11, 14, 1.
    MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

    // Round 4
    MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    // Round 4 advances it by 7 from 0: 0, 7, 14, 5.
    MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    // The block's result is added to the earlier state, not stored over it, which chains each
    // block to those before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
} // namespace

// Also needed before a context is used again after MD5Final, which zeroes the state words too.
void MD5Init(GMD5Context* context)
{
    context->Count[0] = 0;
    context->Count[1] = 0;
    context->State[0] = 0x67452301;
    context->State[1] = 0xefcdab89;
    context->State[2] = 0x98badcfe;
    context->State[3] = 0x10325476;
    std::memset(context->Buffer, 0, sizeof context->Buffer);
}

void MD5Update(GMD5Context* context, const uint8* data, int length)
{
    // Zero and negative lengths leave the context unchanged, and data is not read.
    if (length < 1)
        return;
    const uint32 inputLength = static_cast<uint32>(length);

    // Bytes already waiting in the buffer.
    uint32 index = (context->Count[0] >> 3) & 0x3F;

    // The bit count is 64 bits wide, kept in two words.
    const uint32 addedBits = inputLength << 3;
    context->Count[0] += addedBits;
    // A sum smaller than what was added has wrapped: 0xFFFFFFF8 plus 8 bits gives 0, so the high
    // word takes the carry.
    if (context->Count[0] < addedBits)
        context->Count[1]++;
    // Adds the length bits that the shift by 3 pushed out; 0x20000000 bytes add 0 to the low word
    // and 1 here.
    context->Count[1] += inputLength >> 29;

    const uint32 partLength = 64 - index;
    uint32 i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the block, i becomes 4 and the other 6 go
    // to the start of the buffer.
    if (inputLength >= partLength)
    {
        std::memcpy(&context->Buffer[index], data, partLength);
        Transform(context->State, context->Buffer);
        // Whole blocks are read straight from the input, without a copy through the buffer.
        for (i = partLength; i + 63 < inputLength; i += 64)
            Transform(context->State, &data[i]);
        index = 0;
    }
    // Keeps the tail for the next call. It is at most 63 bytes, since a full buffer has been
    // transformed above; when no block was completed, i is 0 and the input is appended at index.
    std::memcpy(&context->Buffer[index], &data[i], inputLength - i);
}

void MD5Final(uint8 digest[16], GMD5Context* context)
{
    static const uint8 padding[64] = {0x80};

    // The bit count must be captured before padding changes it.
    uint8 bits[8];
    Encode(bits, context->Count, 2);

    const uint32 index = (context->Count[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, leaving room for the 8 count bytes, and adds at least one byte. An
    // index of 55 gives 1, 56 gives 64, and 60 gives 60, which runs into a second block.
    const uint32 padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, padding, static_cast<int>(padLength));
    // These 8 bytes complete the last block, so its Transform has run before the state is read
    // below.
    MD5Update(context, bits, 8);

    Encode(digest, context->State, 4);

    // Leave nothing of the input behind in the context.
    std::memset(context, 0, sizeof *context);
}

// XORs the four little-endian words, so every digest byte affects the key and the key is the same
// on all hosts.
uint32 MD5::FoldDigest32(const uint8 digest[16])
{
    uint32 key = 0;
    for (int word = 0; word < 4; ++word)
        key ^= LoadU32(digest + 4 * word);
    return key;
}

// XORs the two halves; XORing the two 32-bit halves of this result gives FoldDigest32 of the same
// digest.
uint64 MD5::FoldDigest64(const uint8 digest[16])
{
    return LoadU64(digest) ^ LoadU64(digest + 8);
}

// Ends the context through MD5Final, so a second call without MD5Init would not repeat the key.
uint32 MD5::DigestKey32(GMD5Context* context)
{
    uint8 digest[16];
    MD5Final(digest, context);
    return FoldDigest32(digest);
}

// Consumes the context just as DigestKey32 does, so only one of the two can be taken from one run.
uint64 MD5::DigestKey64(GMD5Context* context)
{
    uint8 digest[16];
    MD5Final(digest, context);
    return FoldDigest64(digest);
}
