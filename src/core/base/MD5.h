#pragma once
// MD5 message digest (RFC 1321). The packed-asset cache names its files by
// the digest of their source names; turning the 16 bytes into text is the
// caller's business.
//
//     GMD5Context context;
//     MD5Init(&context);
//     MD5Update(&context, data, length);   // any number of times
//     MD5Final(digest, &context);          // uint8 digest[16]

#include "platform/Types.h"

// The context of the RFC 1321 reference implementation.
struct GMD5Context
{
    uint32 Count[2];   // number of bits hashed, modulo 2^64, low word first
    uint32 State[4];   // A, B, C, D
    uint8 Buffer[64];  // input not yet hashed
};

void MD5Init(GMD5Context* context);
// Hashes length bytes; a length below 1 hashes nothing.
void MD5Update(GMD5Context* context, const uint8* data, int length);
// Pads, hashes the bit count and writes the digest. The context is wiped
// afterwards; start again with MD5Init to reuse it.
void MD5Final(uint8 digest[16], GMD5Context* context);

namespace MD5
{
// Finishes the digest (MD5Final, so the context is wiped) and folds it into
// a 32-bit key: the exclusive or of its four little-endian 32-bit words.
uint32 DigestKey32(GMD5Context* context);
// The same folded into 64 bits: the exclusive or of the two little-endian
// halves of the digest.
uint64 DigestKey64(GMD5Context* context);
// The two folds of a finished digest.
uint32 FoldDigest32(const uint8 digest[16]);
uint64 FoldDigest64(const uint8 digest[16]);
} // namespace MD5
