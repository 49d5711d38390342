/*
 * Checks small frontend helpers against fixed expected values: tables that turn an index into a
 * text key, the folding of an MD5 digest to 32 or 64 bits, a float exponential, and short date and
 * time texts. The tests share no fixture and pass nothing to one another. Folding is tested both
 * through a hashing context and on raw bytes, where a wrong byte order shows without any hashing.
 * CLocaleFormats changes the environment of the process while it formats.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/base/MD5.h"
#include "frontend/NameTables.h"
#include "frontend/TimeStamps.h"

namespace
{
TEST(NameTables, KeysByIndex)
{
    EXPECT_STREQ(GetFormationTooltipKey(0).CStr(), "KEY_Tooltip_FormLine");
    EXPECT_STREQ(GetFormationTooltipKey(1).CStr(), "KEY_Tooltip_FormBlock");
    EXPECT_STREQ(GetFormationTooltipKey(2).CStr(), "KEY_Tooltip_FormFree");
    // Stages 1 and 6 have an empty key and still count as valid indexes, unlike those in the death
    // test.
    const char* stages[kLoadingStageCount] = {"KEY_GUI_Preparing", "",
                                              "KEY_GUI_Terrain",   "KEY_GUI_Units",
                                              "KEY_GUI_Buildings", "KEY_GUI_Objects",
                                              "",                  "KEY_GUI_Finalizing",
                                              "KEY_GUI_Script2",   "KEY_GUI_Finished"};
    for (int stage = 0; stage < kLoadingStageCount; ++stage)
        EXPECT_STREQ(GetLoadingStageKey(stage).CStr(), stages[stage]) << stage;
    EXPECT_EQ(GetLoadingStageKey(1).GetLength(), 0u);
}

TEST(NameTablesDeathTest, IndexOutsideTheTableStops)
{
    // EXPECT_EXIT runs the call in a child process and matches its stderr, so the exit does not
    // end the test run. 3 is the first index past the formation keys, -1 the first below the
    // stages.
    EXPECT_EXIT(GetFormationTooltipKey(3), testing::ExitedWithCode(1), "Invalid formation button 3");
    EXPECT_EXIT(GetLoadingStageKey(-1), testing::ExitedWithCode(1), "Invalid loading stage -1");
}

// RFC 1321 test digests, folded by hand.
TEST(DigestKeys, FoldTheLittleEndianWordsOfTheDigest)
{
    struct Case
    {
        const char* Input;
        uint8 Digest[16];
    };
    const Case cases[] = {
        {"", {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e}},
        {"abc", {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}},
    };
    for (const Case& c : cases)
    {
        // Builds a word with its first byte lowest: d4 1d 8c d9 gives 0xd98c1dd4. The casts come
        // before the shifts, so a high byte is not shifted into the sign bit of an int.
        auto word = [&](int i)
        {
            return uint32(c.Digest[i]) | uint32(c.Digest[i + 1]) << 8 | uint32(c.Digest[i + 2]) << 16 |
                   uint32(c.Digest[i + 3]) << 24;
        };
        const int length = int(std::strlen(c.Input));
        GMD5Context context;
        MD5Init(&context);
        MD5Update(&context, reinterpret_cast<const uint8*>(c.Input), length);
        EXPECT_EQ(MD5::DigestKey32(&context), word(0) ^ word(4) ^ word(8) ^ word(12)) << c.Input;
        // The input is hashed again, so the 64-bit key does not depend on the state in which
        // DigestKey32 leaves the context.
        MD5Init(&context);
        MD5Update(&context, reinterpret_cast<const uint8*>(c.Input), length);
        const uint64 low = uint64(word(0)) | uint64(word(4)) << 32;
        const uint64 high = uint64(word(8)) | uint64(word(12)) << 32;
        EXPECT_EQ(MD5::DigestKey64(&context), low ^ high) << c.Input;
    }
}

TEST(DigestKeys, EqualWordsFoldToZero)
{
    const uint8 words[16] = {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78,
                             0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(MD5::FoldDigest32(words), 0u);
    EXPECT_EQ(MD5::FoldDigest64(words), 0u);
    // Both 64-bit halves read as 0x0807060504030201, so their XOR is zero.
    const uint8 halves[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(MD5::FoldDigest64(halves), 0u);
    EXPECT_EQ(MD5::FoldDigest32(halves), 0u); // w0 == w2, w1 == w3
    // Byte order: the first byte is the lowest of its word.
    const uint8 one[16] = {1};
    EXPECT_EQ(MD5::FoldDigest32(one), 1u);
    EXPECT_EQ(MD5::FoldDigest64(one), 1u);
}

TEST(GammaFactor, ExpOfBrightness)
{
    EXPECT_EQ(GExpf(0.0f), 1.0f);
    EXPECT_NEAR(GExpf(0.5f), 1.6487213f, 1e-6f);
    EXPECT_NEAR(GExpf(-1.0f), 0.36787944f, 1e-7f);
}

TEST(TimeStamps, InvalidTimesGiveEmptyTexts)
{
    const GSystemTime valid{2024, 2, 4, 29, 13, 45, 10, 0};
    EXPECT_GT(FormatShortDate(valid).GetLength(), 0u);
    EXPECT_GT(FormatShortTime(valid).GetLength(), 0u);
    struct Case
    {
        GSystemTime Time;
        bool DateEmpty;
        bool TimeEmpty;
    };
    // The two texts fail differently: a bad date empties only the date, while a bad time of day
    // empties both.
    const Case cases[] = {
        {{2023, 2, 0, 29, 12, 0, 0, 0}, true, false},  // no 29 February in 2023
        {{2024, 13, 0, 1, 12, 0, 0, 0}, true, false},  // month 13
        {{1600, 1, 0, 1, 12, 0, 0, 0}, true, false},   // before the calendar's range
        {{2024, 1, 0, 0, 12, 0, 0, 0}, true, false},   // day 0
        {{2024, 1, 0, 1, 24, 0, 0, 0}, true, true},    // hour 24
        {{2024, 1, 0, 1, 12, 60, 0, 0}, true, true},   // minute 60
        {{2024, 1, 0, 1, 12, 0, 0, 1000}, true, true}, // 1000 ms
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatShortDate(c.Time).GetLength() == 0, c.DateEmpty) << c.Time.Year << "-" << c.Time.Month;
        EXPECT_EQ(FormatShortTime(c.Time).GetLength() == 0, c.TimeEmpty) << c.Time.Hour << ":" << c.Time.Minute;
    }
}

TEST(TimeStamps, CLocaleFormats)
{
    // The C locale's short date is month/day/year, its time hours:minutes.
    setenv("LC_ALL", "C", 1);
    // The 59 seconds are dropped, not rounded up to 09:06.
    const GSystemTime time{2024, 3, 0, 7, 9, 5, 59, 0};
    EXPECT_TRUE(FormatShortDate(time) == GBaseString<GWChar>(u"03/07/24"));
    EXPECT_TRUE(FormatShortTime(time) == GBaseString<GWChar>(u"09:05"));
    unsetenv("LC_ALL");
}
} // namespace
