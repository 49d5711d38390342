#include <gtest/gtest.h>

#include "game/navigation/Obstacles.h"

namespace
{
GArray<GLineSection> Outline(std::initializer_list<GVector2> corners)
{
    GArray<GLineSection> edges;
    const GVector2* points = corners.begin();
    const int n = int(corners.size());
    for (int i = 0; i < n; ++i)
        edges.Add(GLineSection(points[i], points[(i + 1) % n]));
    return edges;
}

GArray<GLineSection> Box(float x0, float z0, float x1, float z1)
{
    return Outline({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}});
}

GOrientedRect Corridor(float x1, float z1, float x2, float z2, float width)
{
    GOrientedRect rect;
    rect.SetFromSegment(x1, z1, x2, z2, width);
    return rect;
}

class ObstaclesTest : public testing::Test
{
protected:
    void SetUp() override { Blocks.Reset(128, 96); }
    GObstacleBlocks Blocks;
};
} // namespace

TEST_F(ObstaclesTest, TypeBitsMustShareABitWithTheMask)
{
    Blocks.Add(kBlockOwnerWorld, -1, kObstacleWater, Box(40, 40, 60, 60));
    const struct
    {
        uint16 mask;
        bool blocked;
    } cases[] = {
        {kObstacleWater, true},
        {kObstacleClosedTile | kObstacleDryLand, false},
        {kLandingMask, true},
        {0xFFFF & ~kObstacleWater, false},
        {0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Blocks.IsCircleBlocked(GCircle({50, 50}, 1), c.mask), c.blocked) << std::hex << c.mask;
        EXPECT_EQ(Blocks.IsRectBlocked(Corridor(30, 50, 70, 50, 2), c.mask), c.blocked) << std::hex << c.mask;
    }
}

TEST_F(ObstaclesTest, CirclesAndCorridorsAgainstATriangle)
{
    // Its bounding circle reaches well past the long side.
    Blocks.Add(kBlockOwnerDoodad, 3, 1, Outline({{20, 20}, {40, 20}, {20, 40}}));
    const struct
    {
        const char* what;
        GCircle circle;
        bool blocked;
    } circles[] = {
        {"inside", GCircle({24, 24}, 0.5f), true},
        {"over an edge", GCircle({30, 19}, 1.5f), true},
        {"beyond the long side, inside the bounding circle", GCircle({32, 32}, 1), false},
        {"clear", GCircle({60, 60}, 4), false},
    };
    for (const auto& c : circles)
        EXPECT_EQ(Blocks.IsCircleBlocked(c.circle, 1), c.blocked) << c.what;

    EXPECT_TRUE(Blocks.IsRectBlocked(Corridor(10, 25, 50, 25, 2), 1));
    // Along the long side, 2.12 units off it.
    EXPECT_FALSE(Blocks.IsRectBlocked(Corridor(45, 18, 18, 45, 4), 1));
    EXPECT_TRUE(Blocks.IsRectBlocked(Corridor(45, 18, 18, 45, 4.5f), 1));
}

TEST_F(ObstaclesTest, BlocksAreFiledInEveryCellTheyTouch)
{
    // Spans cells 1..2 across and 0..1 down; a second block shares a cell.
    const int32 a = Blocks.Add(kBlockOwnerWorld, -1, 1, Box(20, 10, 40, 20));
    const int32 b = Blocks.Add(kBlockOwnerWorld, -1, 1, Box(36, 2, 44, 6));
    EXPECT_EQ(Blocks.GetColumns(), 8);
    EXPECT_EQ(Blocks.GetRows(), 6);
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column < 3; ++column)
            EXPECT_EQ(Blocks.GetCell(column, row)[0], a) << column << "," << row;
    EXPECT_EQ(Blocks.GetCell(2, 0).GetCount(), 2);
    EXPECT_EQ(Blocks.GetCell(3, 0).GetCount(), 0);

    Blocks.Remove(a);
    EXPECT_EQ(Blocks.GetCell(1, 0).GetCount(), 0);
    ASSERT_EQ(Blocks.GetCell(2, 0).GetCount(), 1);
    EXPECT_EQ(Blocks.GetCell(2, 0)[0], b);
    EXPECT_FALSE(Blocks.IsCircleBlocked(GCircle({30, 15}, 2), 1));
    // The freed slot is taken first.
    EXPECT_EQ(Blocks.Add(kBlockOwnerWorld, -1, 1, Box(0, 0, 4, 4)), a);
}

TEST_F(ObstaclesTest, TheFarBorderBelongsToTheLastCell)
{
    // The map is 128 x 96: a block touching the far corner is in cell (7, 5).
    Blocks.Add(kBlockOwnerWorld, -1, 1, Box(120, 90, 128, 96));
    EXPECT_EQ(Blocks.GetCell(7, 5).GetCount(), 1);
    EXPECT_TRUE(Blocks.IsCircleBlocked(GCircle({127, 95}, 2), 1));
    // Past the border nothing is filed, so nothing is found.
    EXPECT_FALSE(Blocks.IsCircleBlocked(GCircle({-50, -50}, 2), 1));
    EXPECT_FALSE(Blocks.IsCircleBlocked(GCircle({400, 400}, 2), 1));
}

// Cells that hold no block of the mask are passed over before the
// corridor's geometry is asked: the answers must be those of the exact test
// of every block of the mask. A block of another type lies over the whole
// map (every cell holds one); corridors cross rows whose only blocks of the
// mask sit at either end of the reach, touch blocks, leave the map, and
// have no length or no width.
TEST_F(ObstaclesTest, CellsWithoutBlocksOfTheMaskChangeNoCorridorsAnswer)
{
    Blocks.Add(kBlockOwnerWorld, -1, kObstacleWater, Box(0, 0, 128, 96));
    const GArray<GLineSection> blocks[] = {
        Box(2, 2, 6, 6), Box(120, 3, 125, 9), Box(60, 40, 64, 44), Box(17, 80, 20, 94), Box(100, 60, 112, 70),
        Outline({{40, 20}, {47, 20}, {40, 27}}),
    };
    for (const GArray<GLineSection>& edges : blocks)
        Blocks.Add(kBlockOwnerWorld, -1, kObstacleLayer | kObstacleDryLand, edges);
    // Every block of the mask by the exact test, with no cells.
    const auto meetsAny = [this](const GOrientedRect& rect) {
        const GHeap<GVectorBlock>& all = Blocks.GetBlocks();
        for (int32 i = all.FindNextUsed(-1); i >= 0; i = all.FindNextUsed(i))
            if ((all[i].Type & kObstacleLayer) != 0 && all[i].Polygon.IntersectsRect(rect))
                return true;
        return false;
    };
    struct Case
    {
        float x1, z1, x2, z2, width;
        bool blocked;
    };
    const Case cases[] = {
        {0, 4, 127, 4, 2, true},       // a row's first and last cells hold blocks
        {8, 4, 118, 4, 2, false},      // the row between them
        {8, 4, 121, 4, 2, true},       // reaching the far one
        {6, 2, 6, 6, 0, true},         // no width, along a side
        {6.01f, 2, 6.01f, 6, 0, false},
        {62, 42, 62, 42, 0, true},     // no length, no width, inside
        {70, 50, 70, 50, 4, false},
        {-30, -30, 200, 150, 1, true}, // off the map at both ends
        {-30, 50, -10, 50, 3, false},  // off the map only
        {45, 30, 127, 95, 1, true},
        {0, 95, 127, 75, 1, true},
    };
    for (const Case& c : cases)
    {
        const GOrientedRect rect = Corridor(c.x1, c.z1, c.x2, c.z2, c.width);
        EXPECT_EQ(Blocks.IsRectBlocked(rect, kObstacleLayer), c.blocked)
            << c.x1 << "," << c.z1 << " - " << c.x2 << "," << c.z2 << " w " << c.width;
        EXPECT_EQ(meetsAny(rect), c.blocked);
    }
    uint32 seed = 5;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    int32 blocked = 0;
    for (int32 i = 0; i < 2000; ++i)
    {
        const GOrientedRect rect = Corridor(next(128), next(96), next(128), next(96), next(6));
        const bool answer = meetsAny(rect);
        ASSERT_EQ(Blocks.IsRectBlocked(rect, kObstacleLayer), answer) << "corridor " << i;
        blocked += answer ? 1 : 0;
    }
    // Both answers must be common for the comparison to mean anything.
    EXPECT_GT(blocked, 200);
    EXPECT_LT(blocked, 1800);
    // The block over the whole map answers its own mask everywhere.
    EXPECT_TRUE(Blocks.IsRectBlocked(Corridor(70, 50, 72, 50, 1), kObstacleWater));
}

TEST_F(ObstaclesTest, RemovingAFreeSlotIsFatal)
{
    const int32 a = Blocks.Add(kBlockOwnerWorld, -1, 1, Box(20, 10, 40, 20));
    Blocks.Remove(a);
    EXPECT_DEATH(Blocks.Remove(a), "invalid index \\(0\\)");
}

TEST_F(ObstaclesTest, BuildingAtAPointIsTheOwnerOfAFloorThatHoldsIt)
{
    // A wall of building 7 that is no floor, then building 9's floor.
    Blocks.Add(kBlockOwnerUnit, 7, kObstacleInside, Box(10, 10, 30, 30));
    Blocks.Add(kBlockOwnerUnit, 9, kObstacleBuildingFloor, Box(10, 10, 30, 30));
    Blocks.Add(kBlockOwnerUnit, 4, kObstacleBuildingFloor | kObstacleInside, Box(100, 80, 127, 95));
    const struct
    {
        float x, z;
        int32 building;
    } cases[] = {
        {20, 20, 9}, {35, 20, -1}, {120, 90, 4}, {-1, 20, -1}, {128, 90, -1}, {20, 96, -1}, {1e30f, 20, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Blocks.GetBuildingAt(c.x, c.z), c.building) << c.x << ", " << c.z;
}

TEST(VectorBlockColourTest, KindsAndBitsDrawnHalfWayToWhite)
{
    const struct
    {
        uint16 type;
        uint32 colour;
    } cases[] = {
        {kObstacleClosedTile, 0xFFC0C080},          // 0xFF808000
        {kObstacleLayer, 0xFFE88080},               // 0xFFD00000
        {kObstacleWater, 0xFFA0A0D0},               // 0xFF4040A0
        {kObstacleClosedTile | 32, 0xFFE8C080},     // not exactly a kind: bit 32
        {64 | 128, 0xFFE8E880},                     // 32 and 64 before the rest
        {512 | 16, 0xFFB0B0FF},                     // 512 before 16
        {kObstacleLayer16, 0xFF8080FF},
        {kObstacleDryLand, 0xFFFFFFFF},             // white (never drawn anyway)
        {kObstacleInside | kObstacleBuildingFloor, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorBlockColour(c.type), c.colour) << std::hex << c.type;
}
