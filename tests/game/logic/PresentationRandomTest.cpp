// The game logic's per-machine random numbers: the run time's 15-bit
// generator scaled into the range asked, never beyond it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/logic/frame/GameLogic.h"
#include "game/world/base/PresentationRandom.h"
#include "platform/Rand.h"

TEST(PresentationRandom, AMillionDrawsStayInTheirRange)
{
    struct Case
    {
        float range;
        uint32 seed;
    } cases[] = {{1.0f, 1}, {6.2831855f, 0xDEADBEEFu}, {100.0f, 12345}, {-2.0f, 7}};
    for (const Case& c : cases)
    {
        GSRand(c.seed);
        float low = c.range, high = 0.0f;
        for (int i = 0; i < 1000000; ++i)
        {
            const float r = GGameLogic::RandomFloat(c.range);
            low = std::min(low, r);
            high = std::max(high, r);
            const float magnitude = c.range < 0.0f ? -r : r;
            ASSERT_TRUE(magnitude >= 0.0f && magnitude < std::fabs(c.range)) << c.range << " draw " << i << ": " << r;
        }
        // The whole range is reached, not a sliver of it.
        if (c.range > 0.0f)
        {
            EXPECT_LT(low, c.range * 0.001f) << c.range;
            EXPECT_GT(high, c.range * 0.999f) << c.range;
        }
        else
        {
            EXPECT_GT(high, c.range * 0.001f) << c.range;
            EXPECT_LT(low, c.range * 0.999f) << c.range;
        }
    }
    GSRand(99);
    int32 top = 0;
    for (int i = 0; i < 1000000; ++i)
    {
        const int32 r = PresentationRandom15();
        ASSERT_TRUE(r >= 0 && r <= 0x7FFF) << r;
        top = std::max(top, r);
    }
    EXPECT_EQ(top, 0x7FFF);
}

TEST(PresentationRandom, DrawsFollowTheRunTimesGenerator)
{
    // The run time's first draws from seed 1 are 41 and 18467.
    GSRand(1);
    EXPECT_EQ(GGameLogic::RandomFloat(1.0f), 41.0f / 32768.0f);
    EXPECT_EQ(GGameLogic::RandomFloat(2.0f), 18467.0f / 32768.0f * 2.0f);
    EXPECT_EQ(PresentationRandom15(), 6334);
}
