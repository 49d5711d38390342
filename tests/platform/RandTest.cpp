#include <gtest/gtest.h>

#include "platform/Rand.h"

// The presentation generator must draw the same numbers on every machine:
// these are the first draws of the classic run-time generator.
TEST(Rand, MatchesTheRunTimeSequence)
{
    GSRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected)
        EXPECT_EQ(GRand(), value);

    GSRand(0xFFFFFFFFu);
    int first = GRand();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 0x7FFF);
    GSRand(0xFFFFFFFFu);
    EXPECT_EQ(GRand(), first);
}
