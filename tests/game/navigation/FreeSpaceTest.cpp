/*
 * Pins down how the free-space searches pick a spot by handing them a spot test that logs the
 * candidates it is asked about. The tests check the answer and often also the number or order of
 * the questions, so reordering candidates or asking one twice can fail a test even when the spot
 * found is still free. Predicates refuse chosen areas to force a search into its rings, its
 * sideways walk or its fallbacks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/navigation/FreeSpace.h"

namespace
{
// Answers with the predicate and remembers every spot asked about.
class RecordingSpots : public GISpotTest
{
public:
    explicit RecordingSpots(std::function<bool(const GVector2&)> free) : Free(std::move(free)) {}
    bool IsFree(const GVector2& spot) const override
    {
        // Logged before the predicate answers, so refused spots count too; the log is mutable
        // because IsFree is const.
        Asked.push_back(spot);
        return Free(spot);
    }
    std::function<bool(const GVector2&)> Free;
    mutable std::vector<GVector2> Asked;
};
} // namespace

TEST(FreeSpaceTest, AFreeWantedPointIsAnsweredUnchanged)
{
    RecordingSpots spots([](const GVector2&) { return true; });
    GVector2 out;
    EXPECT_TRUE(FindEmptySpace(GVector2(7, 9), 2.0f, spots, out));
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 9);
    EXPECT_EQ(spots.Asked.size(), 1u);
    EXPECT_EQ(FindEmptySpaceFrom(GVector2(7, 9), GVector2(7, 30), 2.0f, spots).y, 9);
}

TEST(FreeSpaceTest, RingsAreTriedInOrderAndFailureReturnsThePoint)
{
    RecordingSpots spots([](const GVector2&) { return false; });
    // Starts off the wanted point, so the checks below prove that a failed search still writes
    // out.
    GVector2 out(-1, -1);
    EXPECT_FALSE(FindEmptySpace(GVector2(50, 50), 2.0f, spots, out));
    EXPECT_EQ(out.x, 50);
    EXPECT_EQ(out.y, 50);
    // The point itself plus five rings of 4, 8, 12, 16 and 20 spots: 1 + 60. Ring 2 therefore
    // starts at index 5.
    ASSERT_EQ(spots.Asked.size(), 61u);
    // Ring 1 at 2.2 units: along +z first, then turning towards +x.
    const struct
    {
        size_t index;
        float x, z;
    } cases[] = {
        {1, 50, 52.2f},
        {2, 52.2f, 50},
        {3, 50, 47.8f},
        {4, 47.8f, 50},
        {5, 50, 54.4f},                                     // ring 2 at 4.4 units
        {60, 50 - 11 * 0.30901699f, 50 + 11 * 0.95105652f}, // the last of ring 5
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(spots.Asked[c.index].x, c.x, 1e-4) << c.index;
        // The y of a GVector2 holds the map's z.
        EXPECT_NEAR(spots.Asked[c.index].y, c.z, 1e-4) << c.index;
    }
    // The first free candidate wins.
    RecordingSpots east([](const GVector2& p) { return p.x > 51; });
    // Index 1 has x = 50 and is refused; index 2 at x = 52.2 is the first to pass.
    EXPECT_TRUE(FindEmptySpace(GVector2(50, 50), 2.0f, east, out));
    EXPECT_NEAR(out.x, 52.2f, 1e-4);
    EXPECT_NEAR(out.y, 50, 1e-4);
}

TEST(FreeSpaceTest, StepsPerPassNeverDropBelowTen)
{
    // Ten steps per unit of size, cut to a whole number: 1.55 gives 15, while 0.5 would give 5 and
    // is raised to 10.
    const struct
    {
        float size;
        int32 steps;
    } cases[] = {{0.5f, 10}, {1.0f, 10}, {1.55f, 15}, {5.0f, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(FreeSpaceSteps(c.size), c.steps) << c.size;
}

TEST(FreeSpaceTest, TheWalkWidensEachStepSideways)
{
    RecordingSpots spots([](const GVector2& p) { return p.x >= 2.5f; });
    const GVector2 spot = FindEmptySpaceFrom(GVector2(0, 0), GVector2(0, 20), 1.0f, spots);
    EXPECT_EQ(spot.x, 3);
    EXPECT_EQ(spot.y, 3);
    // first, then j = 1 (3 spots), j = 2 (5), and j = 3 up to (3, 3).
    EXPECT_EQ(spots.Asked.size(), 1u + 3 + 5 + 6);
}

TEST(FreeSpaceTest, FallbacksWhenNothingIsFree)
{
    const GVector2 first(10, 10), from(10, 40);
    RecordingSpots onlyFrom([&](const GVector2& p) { return p.x == from.x && p.y == from.y; });
    // The two points are 30 apart and ten steps of 1 end at z = 20, so only the fallback can
    // answer 40.
    GVector2 spot = FindEmptySpaceFrom(first, from, 1.0f, onlyFrom);
    EXPECT_EQ(spot.y, 40) << "from, when it is free";
    RecordingSpots none([](const GVector2&) { return false; });
    spot = FindEmptySpaceFrom(first, from, 1.0f, none);
    EXPECT_EQ(spot.y, 10) << "else first";
    // first equal to from: the ring search around first.
    RecordingSpots rings([](const GVector2& p) { return p.y > 10; });
    spot = FindEmptySpaceFrom(first, first, 2.0f, rings);
    EXPECT_NEAR(spot.y, 12.2f, 1e-4);
}

TEST(FreeSpaceTest, AFromCloserThanOneStepEndsTheForwardPassAtOnce)
{
    RecordingSpots none([](const GVector2&) { return false; });
    FindEmptySpaceFrom(GVector2(10, 10), GVector2(10, 10.5f), 0.5f, none);
    // first, the backward pass of 10 steps (1 + 2j spots each), from.
    EXPECT_EQ(none.Asked.size(), 1u + 10 + 110 + 1);
    // The second question already lies on the side of first away from from, so the forward pass
    // asked nothing.
    EXPECT_LT(none.Asked[1].y, 10);
}

TEST(FreeSpaceTest, FreePositionWalksTowardsTheHeading)
{
    // Heading pi/2 runs along +x: the first step is (1, 0) from the start.
    RecordingSpots spots([](const GVector2& p) { return p.x > 0.5f; });
    const GVector2 spot = FindFreePosition(0, 0, 1.5707963f, 1.0f, spots);
    EXPECT_NEAR(spot.x, 1, 1e-4);
    EXPECT_NEAR(spot.y, 0, 1e-4);
}
