/*
 * Runs FoldAscii over all 256 byte values and a few char and UTF-16 ones: 'A' to 'Z' must move up
 * by 32, everything else must come back unchanged.
 */
#include <gtest/gtest.h>

#include "platform/Ascii.h"

TEST(AsciiTest, FoldsOnlyTheLettersAToZ)
{
    for (int c = 0; c < 256; ++c)
    {
        const int expected = c >= 'A' && c <= 'Z' ? c + 32 : c;
        EXPECT_EQ(FoldAscii(static_cast<unsigned char>(c)), expected) << c;
    }
    // Signed bytes above 127 and UTF-16 units stay as they are.
    EXPECT_EQ(FoldAscii(char(0xC4)), char(0xC4));
    EXPECT_EQ(FoldAscii(u'\u00C4'), u'\u00C4');
    EXPECT_EQ(FoldAscii(u'Q'), u'q');
    static_assert(FoldAscii('Z') == 'z' && FoldAscii('[') == '[' && FoldAscii('@') == '@');
}
