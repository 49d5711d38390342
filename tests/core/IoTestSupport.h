/*
 * Turns streams and strings into byte vectors that a test can compare whole, checks error texts
 * and makes repeatable input. AllBytes rewinds and then relies on ReadRest, so it gives the full
 * content where ReadRest alone gives what is still ahead. Both leave the stream at its end.
 */
#pragma once
// Helpers shared by the stream, archive and file-system tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"

// Runs statement and expects it to throw GError with exactly text.
#define EXPECT_GERROR(statement, text)                                                              \
    do                                                                                              \
    {                                                                                               \
        bool thrown_ = false;                                                                       \
        try                                                                                         \
        {                                                                                           \
            statement;                                                                              \
        }                                                                                           \
        catch (const GError& error_)                                                                \
        {                                                                                           \
            thrown_ = true;                                                                         \
            EXPECT_STREQ(error_.What(), text);                                                      \
        }                                                                                           \
        EXPECT_TRUE(thrown_) << "expected GError \"" << text << "\"";                               \
    } while (0)

// Everything from the stream's current position to its end.
inline std::vector<uint8> ReadRest(GStream& stream)
{
    std::vector<uint8> bytes;
    uint8 buffer[1000];
    for (;;)
    {
        // ReadSome may return fewer bytes than asked for, so only a count of 0 ends the loop.
        // Content longer than 1000 bytes is gathered over several calls.
        const uint32 got = stream.ReadSome(buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

inline std::vector<uint8> AllBytes(GStreamBuffer& stream)
{
    stream.Rewind();
    return ReadRest(stream);
}

inline std::vector<uint8> Bytes(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

// Deterministic test data: text-like with repeats, so it compresses.
inline std::vector<uint8> SampleData(size_t size, uint32 seed)
{
    std::vector<uint8> data(size);
    uint32 state = seed;
    static const char* words[] = {"unit ", "tank ", "move ", "attack ", "hold ", "the ", "map ", "\r\n"};
    size_t i = 0;
    while (i < size)
    {
        // Unsigned arithmetic wraps by definition, so the same seed and size give the same bytes
        // on every platform.
        state = state * 214013u + 2531011u;
        const char* word = words[(state >> 16) & 7];
        // The size check inside the loop cuts the last word short, so the result has exactly the
        // requested length.
        for (const char* c = word; *c != 0 && i < size; ++c)
            data[i++] = uint8(*c);
        // Four bits of the state are tested, so roughly one word in sixteen is followed by a byte
        // of arbitrary value.
        if (((state >> 24) & 15) == 0 && i < size)
            data[i++] = uint8(state >> 8);  // an occasional odd byte
    }
    return data;
}
