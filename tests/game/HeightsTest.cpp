#include <gtest/gtest.h>

#include <cfloat>

#include "game/world/map/Heights.h"

namespace
{
GField<float> Grid(int w, int h, float value = 0.0f)
{
    GField<float> grid;
    grid.Resize(w, h, 0, 0, false, 0);
    for (int i = 0; i < w * h; ++i)
        grid.GetData()[i] = value;
    return grid;
}
} // namespace

TEST(HeightsTest, SampleBlendsInsideAndAnswersZeroOutside)
{
    // A 2 x 2 map whose vertex heights rise by 1 per unit along x and by
    // 10 along z.
    GField<float> heights = Grid(3, 3);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            heights(x, z) = float(x) + 10.0f * float(z);
    const struct
    {
        float X, Z, Expected;
    } cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.5f}, {1.25f, 1.5f, 16.25f}, {1.75f, 0.0f, 1.75f},
        {2.0f, 0.0f, 0.0f},  // x = W is outside
        {-0.01f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {NAN, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GHeights::Sample(heights, 1.0f, 2, 2, c.X, c.Z), c.Expected) << c.X << ", " << c.Z;

    // The ground grid at half-unit spacing: W - 0.25 blends its last two
    // columns.
    GField<float> ground = Grid(5, 5);
    GHeights::RebuildGroundGrid(heights, ground);
    EXPECT_FLOAT_EQ(GHeights::Sample(ground, 2.0f, 2, 2, 1.75f, 0.0f), 1.75f);
    EXPECT_FLOAT_EQ(GHeights::Sample(ground, 2.0f, 2, 2, 2.0f, 0.0f), 0.0f);
}

TEST(HeightsTest, GroundCentreTakesOneDiagonalNotFourCorners)
{
    // Corners (0,0)=0, (1,0)=0, (0,1)=0, (1,1)=4.
    GField<float> heights = Grid(2, 2);
    heights(1, 1) = 4.0f;
    GField<float> ground = Grid(3, 3, -1.0f);
    GHeights::RebuildGroundGrid(heights, ground);
    EXPECT_EQ(ground(1, 1), 0.0f); // mean of (1,0) and (0,1)
    EXPECT_EQ(ground(2, 1), 2.0f); // edge midpoint
    EXPECT_EQ(ground(1, 2), 2.0f);
    EXPECT_EQ(ground(2, 2), 4.0f); // a vertex
}

TEST(HeightsTest, PlatformRaisesOnlyWhereHigherAndOnTheMap)
{
    GField<float> ground = Grid(5, 5, 1.0f); // a 2 x 2 map
    GField<float> platform = Grid(3, 2, 3.0f);
    platform(0, 0) = 0.5f; // lower than the ground: no change
    EXPECT_TRUE(GHeights::RaisePlatform(ground, platform, 2, 3));
    EXPECT_EQ(ground(2, 3), 1.0f);
    EXPECT_EQ(ground(3, 3), 3.0f);
    EXPECT_EQ(ground(4, 3), 1.0f); // x = 2W is off the cells
    EXPECT_EQ(ground(2, 4), 1.0f); // z = 2H too
    EXPECT_FALSE(GHeights::RaisePlatform(ground, platform, -10, 0));
}

TEST(HeightsTest, PlatformHeightsFollowTrianglesWoundOneWay)
{
    // A floor at height 2 over [0, 1] x [0, 1] in two triangles wound so
    // that the edge functions are not negative inside.
    GArray<GVector3> points;
    for (const GVector3& p : {GVector3(0, 2, 0), GVector3(1, 2, 0), GVector3(1, 2, 1), GVector3(0, 2, 1)})
        points.Add(p);
    GArray<uint16> triangles;
    for (uint16 i : {0, 1, 2, 0, 2, 3})
        triangles.Add(i);
    GField<float> out;
    int x0 = -1, z0 = -1;
    ASSERT_TRUE(GHeights::ComputePlatformHeights(points, triangles, 2.0f, out, x0, z0));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(out.GetWidth(), 3);
    EXPECT_EQ(out(1, 1), 2.0f);

    // The same triangles wound the other way cover nothing.
    GArray<uint16> reversed;
    for (uint16 i : {0, 2, 1, 0, 3, 2})
        reversed.Add(i);
    ASSERT_TRUE(GHeights::ComputePlatformHeights(points, reversed, 2.0f, out, x0, z0));
    EXPECT_EQ(out(1, 1), -FLT_MAX);
    EXPECT_FALSE(GHeights::ComputePlatformHeights(points, GArray<uint16>(), 2.0f, out, x0, z0));
}

TEST(HeightsTest, GroundFlagsFromDominantLayersOverTheDirtyRectangle)
{
    // A 2 x 2 map: 3 x 3 vertices, 4 x 4 half-unit cells. Layer 1 conceals
    // (flag 2), layer 2 carries flag 8.
    GField<GLayerWeights> blend;
    blend.Resize(3, 3, 0, 0, true, 0);
    GField<uint8> flags;
    flags.Resize(4, 4, 0, 0, true, 0);
    const int layerFlags[3] = {0, 2, 8};
    // Vertex (0,0) of layer 1 at 255: the nearest cell weighs 255*9 > 2048.
    blend(0, 0).Weight[0] = 255;
    // Layer 2 at 128 on all four vertices around cell (3, 3): exactly 2048.
    for (int z = 1; z < 3; ++z)
        for (int x = 1; x < 3; ++x)
            blend(x, z).Weight[1] = 128;
    flags(3, 0) = 0xFF;

    // The union of (0, 0)-(1, 1) with bit 1 and (3, 3)-(4, 4) with bit 4.
    GHeights::GGroundFlagRefresh refresh{true, 5, 0, 0, 4, 4};
    GHeights::RefreshGroundFlags(refresh, flags, blend, layerFlags, 3);
    EXPECT_FALSE(refresh.Pending);
    EXPECT_EQ(flags(0, 0), GHeights::kGroundConcealing);
    EXPECT_EQ(flags(1, 0), 0); // weighs 255 * 1 * 3 = 765
    EXPECT_EQ(flags(3, 3), 0); // 2048 is not more than 2048
    EXPECT_EQ(flags(3, 0), 0xFF & ~5); // only the marked bits are cleared

    blend(2, 2).Weight[1] = 129;
    refresh = GHeights::GGroundFlagRefresh{true, GHeights::kGroundSecondProperty, -5, 0, 100, 100}; // clamped
    GHeights::RefreshGroundFlags(refresh, flags, blend, layerFlags, 3);
    EXPECT_EQ(flags(3, 3), GHeights::kGroundSecondProperty);
}
