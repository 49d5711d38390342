#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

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
    GLayerWeightGrid blend;
    blend.Resize(3, 3, 0, 0, true, 0);
    GField<uint8> flags;
    flags.Resize(4, 4, 0, 0, true, 0);
    const int layerFlags[3] = {0, 2, 8};
    // Vertex (0,0) of layer 1 at 255: the nearest cell weighs 255*9 > 2048.
    blend.At(0, 0, 0) = 255;
    // Layer 2 at 128 on all four vertices around cell (3, 3): exactly 2048.
    for (int z = 1; z < 3; ++z)
        for (int x = 1; x < 3; ++x)
            blend.At(x, z, 1) = 128;
    flags(3, 0) = 0xFF;

    // The union of (0, 0)-(1, 1) with bit 1 and (3, 3)-(4, 4) with bit 4.
    GHeights::GGroundFlagRefresh refresh{true, 5, 0, 0, 4, 4};
    GHeights::RefreshGroundFlags(refresh, flags, blend, layerFlags, 3);
    EXPECT_FALSE(refresh.Pending);
    EXPECT_EQ(flags(0, 0), GHeights::kGroundConcealing);
    EXPECT_EQ(flags(1, 0), 0); // weighs 255 * 1 * 3 = 765
    EXPECT_EQ(flags(3, 3), 0); // 2048 is not more than 2048
    EXPECT_EQ(flags(3, 0), 0xFF & ~5); // only the marked bits are cleared

    blend.At(2, 2, 1) = 129;
    refresh = GHeights::GGroundFlagRefresh{true, GHeights::kGroundSecondProperty, -5, 0, 100, 100}; // clamped
    GHeights::RefreshGroundFlags(refresh, flags, blend, layerFlags, 3);
    EXPECT_EQ(flags(3, 3), GHeights::kGroundSecondProperty);
}

// The ground grid and the ground flags against the cell-by-cell rules on
// random grids, odd sizes and dirty rectangles starting on odd cells: the
// loops are written for speed, the answers must not move.
TEST(HeightsTest, GroundGridAndFlagsMatchTheCellRulesOnRandomGrids)
{
    uint32 seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    constexpr uint8 kBoth = GHeights::kGroundConcealing | GHeights::kGroundSecondProperty;
    // Rows wide enough for whole blocks of the vector loops and their
    // tails, dirty rectangles on odd and even cells, one bit or both.
    const struct
    {
        int Vw, Vh, X0, Z0, X1, Z1;
        uint8 Mask;
    } cases[] = {{2, 2, 0, 0, 2, 2, kBoth},
                 {3, 5, 1, 1, 4, 8, kBoth},
                 {9, 4, 3, 0, 16, 5, kBoth},
                 {17, 17, 5, 7, 31, 32, kBoth},
                 {6, 9, 0, 3, 9, 16, kBoth},
                 {41, 23, 0, 0, 80, 44, kBoth},
                 {41, 23, 5, 3, 61, 40, GHeights::kGroundConcealing},
                 {34, 7, 2, 1, 63, 12, GHeights::kGroundSecondProperty},
                 {26, 6, 7, 4, 7, 9, kBoth},
                 {150, 12, 0, 0, 298, 22, kBoth},
                 {150, 12, 3, 1, 291, 21, GHeights::kGroundConcealing},
                 {140, 5, 131, 2, 270, 8, kBoth}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Vw << " x " << c.Vh << " from " << c.X0 << ", " << c.Z0 << " mask "
                                        << int(c.Mask));
        GField<float> heights = Grid(c.Vw, c.Vh);
        for (int i = 0; i < c.Vw * c.Vh; ++i)
            heights.GetData()[i] = float(int(next() % 20000) - 10000) / 37.0f;
        GField<float> ground = Grid(2 * c.Vw - 1, 2 * c.Vh - 1, -1.0f);
        GHeights::RebuildGroundGrid(heights, ground);
        for (int z = 0; z < 2 * c.Vh - 1; ++z)
            for (int x = 0; x < 2 * c.Vw - 1; ++x)
            {
                const int i = x / 2, j = z / 2;
                float expected;
                if (x % 2 == 0 && z % 2 == 0)
                    expected = heights(i, j);
                else if (z % 2 == 0)
                    expected = (heights(i, j) + heights(i + 1, j)) * 0.5f;
                else if (x % 2 == 0)
                    expected = (heights(i, j) + heights(i, j + 1)) * 0.5f;
                else
                    expected = (heights(i + 1, j) + heights(i, j + 1)) * 0.5f;
                ASSERT_EQ(ground(x, z), expected) << x << ", " << z;
            }

        // Weights everywhere, or in patches (just under and over half, 128,
        // or high enough to flip a cell alone), with rows and long
        // stretches of none, as maps hold them.
        for (const bool patches : {false, true})
        {
            SCOPED_TRACE(patches ? "patches" : "everywhere");
            GLayerWeightGrid blend;
            blend.Resize(c.Vw, c.Vh, 0, 0, true, 0);
            for (int z = 0; z < c.Vh; ++z)
                for (int x = 0; x < c.Vw; ++x)
                    for (int k = 0; k < kWeightedLayers; ++k)
                    {
                        uint8 weight = uint8(next());
                        if (patches)
                        {
                            const bool none = z % 5 == 4 || (x + 16 * k) % 80 < 64 || next() % 8 == 0;
                            const bool nearHalf = next() % 2 == 0;
                            if (none)
                                weight = 0;
                            else
                                weight = nearHalf ? uint8(118 + next() % 24) : uint8(170 + next() % 86);
                        }
                        blend.GetPlane(k)[z * c.Vw + x] = weight;
                    }
            const int cw = 2 * (c.Vw - 1), ch = 2 * (c.Vh - 1);
            GField<uint8> flags;
            flags.Resize(cw, ch, 0, 0, true, 0);
            for (int i = 0; i < cw * ch; ++i)
                flags.GetData()[i] = uint8(next());
            GField<uint8> expected;
            expected.Resize(cw, ch, 0, 0, true, 0);
            for (int i = 0; i < cw * ch; ++i)
                expected.GetData()[i] = flags.GetData()[i];
            const int layerFlags[4] = {0, 2, 8, 10};
            const int x1 = c.X1 < cw ? c.X1 : cw, z1 = c.Z1 < ch ? c.Z1 : ch;
            for (int z = c.Z0; z < z1; ++z)
                for (int x = c.X0; x < x1; ++x)
                {
                    uint8& cell = expected(x, z);
                    cell &= uint8(~c.Mask);
                    const int i = x / 2, j = z / 2, a = 2 * (x % 2) + 1, b = 2 * (z % 2) + 1;
                    for (int layer = 1; layer < 4; ++layer)
                    {
                        const int k = layer - 1;
                        const int weight =
                            blend.At(i, j, k) * (4 - a) * (4 - b) + blend.At(i + 1, j, k) * a * (4 - b) +
                            blend.At(i, j + 1, k) * (4 - a) * b + blend.At(i + 1, j + 1, k) * a * b;
                        if (weight <= 2048)
                            continue;
                        if (layerFlags[layer] & 2)
                            cell |= uint8(c.Mask & GHeights::kGroundConcealing);
                        if (layerFlags[layer] & 8)
                            cell |= uint8(c.Mask & GHeights::kGroundSecondProperty);
                    }
                }
            GHeights::GGroundFlagRefresh refresh{true, c.Mask, c.X0, c.Z0, c.X1, c.Z1};
            GHeights::RefreshGroundFlags(refresh, flags, blend, layerFlags, 4);
            for (int z = 0; z < ch; ++z)
                for (int x = 0; x < cw; ++x)
                    ASSERT_EQ(flags(x, z), expected(x, z)) << x << ", " << z;
        }
    }
}

// The flags of a grid written plane by plane, as a load reads it, equal
// those of the same weights written vertex by vertex, as the editor and the
// terrain write them, whichever layers carry weights: the layers beyond
// those written stay 0, so a layer read from another's plane shows.
TEST(HeightsTest, GroundFlagsFromPlanesEqualTheFlagsFromTheRecords)
{
    uint32 seed = 777u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int layerFlags[4] = {0, 2, 8, 10};
    const struct
    {
        int Vw, Vh, X0, Z0, X1, Z1;
    } rects[] = {{41, 23, 0, 0, 80, 44}, {41, 23, 5, 3, 61, 40}, {34, 7, 2, 1, 63, 12}, {3, 5, 1, 1, 4, 8}};
    for (const auto& r : rects)
        for (const int planeCount : {3, 2, 1})
        {
            SCOPED_TRACE(testing::Message() << r.Vw << " x " << r.Vh << " from " << r.X0 << ", " << r.Z0 << ", "
                                            << planeCount << " planes");
            const int vertices = r.Vw * r.Vh;
            // Weights near the limit on either side, so each layer decides cells.
            std::vector<GLayerWeights> records(size_t(vertices), GLayerWeights{});
            for (GLayerWeights& record : records)
                for (int k = 0; k < planeCount; ++k)
                    record.Weight[k] = uint8(96 + next() % 96);
            GLayerWeightGrid byRecord, byPlane;
            byRecord.Resize(r.Vw, r.Vh, 0, 0, true, 0);
            byPlane.Resize(r.Vw, r.Vh, 0, 0, true, 0);
            for (int v = 0; v < vertices; ++v)
                byRecord.Set(v % r.Vw, v / r.Vw, records[size_t(v)]);
            for (int k = 0; k < planeCount; ++k)
                for (int v = 0; v < vertices; ++v)
                    byPlane.GetPlane(k)[v] = records[size_t(v)].Weight[k];
            const int cw = 2 * (r.Vw - 1), ch = 2 * (r.Vh - 1);
            GField<uint8> fromRecords, fromPlanes;
            fromRecords.Resize(cw, ch, 0, 0, true, 0);
            fromPlanes.Resize(cw, ch, 0, 0, true, 0);
            for (int i = 0; i < cw * ch; ++i)
                fromRecords.GetData()[i] = fromPlanes.GetData()[i] = uint8(next());
            GHeights::GGroundFlagRefresh refresh{true, 5, r.X0, r.Z0, r.X1, r.Z1};
            GHeights::RefreshGroundFlags(refresh, fromRecords, byRecord, layerFlags, 4);
            refresh = GHeights::GGroundFlagRefresh{true, 5, r.X0, r.Z0, r.X1, r.Z1};
            GHeights::RefreshGroundFlags(refresh, fromPlanes, byPlane, layerFlags, 4);
            int set = 0;
            for (int z = 0; z < ch; ++z)
                for (int x = 0; x < cw; ++x)
                {
                    ASSERT_EQ(fromPlanes(x, z), fromRecords(x, z)) << x << ", " << z;
                    set += fromRecords(x, z) & 5;
                }
            EXPECT_GT(set, 0);
        }
}
