/*
 * Checks the MD5 functions by turning each digest into lowercase hex and comparing it with a known
 * string, or with the digest of the same bytes fed in other pieces. All tests but the last go
 * through the Digest helpers, which run MD5Init, a series of MD5Update calls and MD5Final on a
 * fresh context, so no state passes from one case to the next. The last test drives the context by
 * hand to mix in calls that must leave it unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/MD5.h"

namespace
{
std::string ToHex(const uint8 digest[16])
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        // The high half of the byte goes first, so 0xd4 becomes "d4" and 16 bytes give 32
        // characters.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Hashes data in pieces of the given sizes, cycling through them.
std::string Digest(const std::vector<uint8>& data, const std::vector<int>& pieces)
{
    GMD5Context context;
    MD5Init(&context);
    size_t at = 0;
    // The loop ends only when every byte is consumed, so for non-empty data the list needs at
    // least one positive size. Empty data skips the loop and hashes nothing.
    for (size_t i = 0; at < data.size(); ++i)
    {
        int piece = pieces[i % pieces.size()];
        // The last piece is cut to what remains: 1000 bytes in pieces of 63 end with one of 55.
        if (piece > static_cast<int>(data.size() - at))
            piece = static_cast<int>(data.size() - at);
        MD5Update(&context, data.data() + at, piece);
        if (piece > 0) // zero and negative lengths hash nothing
            at += piece;
    }
    uint8 digest[16];
    MD5Final(digest, &context);
    return ToHex(digest);
}

std::string Digest(const std::string& text)
{
    // The extra 1 keeps the piece size positive, and the clamp then trims it: "abc" asks for 4
    // bytes and gets one update of 3.
    return Digest(std::vector<uint8>(text.begin(), text.end()), {static_cast<int>(text.size()) + 1});
}

// The byte pattern (i * 7 + 3) mod 256.
std::vector<uint8> Pattern(int length)
{
    std::vector<uint8> data(length);
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<uint8>(i * 7 + 3);
    return data;
}
} // namespace

TEST(MD5Test, Rfc1321TestSuite)
{
    struct Case
    {
        const char* Input;
        const char* Digest;
    };
    const Case cases[] = {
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
    for (const Case& c : cases)
        EXPECT_EQ(Digest(c.Input), c.Digest) << '"' << c.Input << '"';
}

TEST(MD5Test, LengthsAroundThePaddingBoundaries)
{
    // Lengths where the padding fits the last block (55), just misses it
    // (56, 63) or needs a block of its own (64, 119, 120).
    struct Case
    {
        int Length;
        const char* Digest;
    };
    const Case cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Digest(Pattern(c.Length), {c.Length}), c.Digest) << "length " << c.Length;
}

TEST(MD5Test, PiecewiseUpdatesGiveTheSameDigest)
{
    const std::vector<uint8> data = Pattern(1000);
    const std::string whole = Digest(data, {1000});
    // The sizes leave the 64-byte block partly filled in different ways. In the last list 0 and -1
    // add nothing, while 5 and 59 together fill exactly one block.
    const std::vector<std::vector<int>> splits = {
        {1}, {7}, {63}, {64}, {65}, {3, 61, 128, 1, 200}, {0, 5, -1, 59}};
    for (const std::vector<int>& pieces : splits)
        EXPECT_EQ(Digest(data, pieces), whole) << "first piece " << pieces[0];
}

TEST(MD5Test, MillionBytesInBlocks)
{
    // 4096 goes into 1000000 244 times, leaving a final update of 576 bytes.
    const std::vector<uint8> data(1000000, 'a');
    EXPECT_EQ(Digest(data, {4096}), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5Test, EmptyAndNegativeLengthsHashNothing)
{
    GMD5Context context;
    MD5Init(&context);
    const uint8 byte = 'a';
    MD5Update(&context, &byte, 0);
    MD5Update(&context, &byte, -5);
    MD5Update(&context, nullptr, 0);
    // This is the only byte that counts, so the result must equal the digest of "a" in the first
    // test.
    MD5Update(&context, &byte, 1);
    uint8 digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ(ToHex(digest), "0cc175b9c0f1b6a831c399e269772661");
}
