#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../WorldTestSupport.h"
#include "NavigationTestSupport.h"
#include "../SceneLinesSupport.h"
#include "engine/scene/IScene.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/navigation/TerrainBlocks.h"

namespace
{
constexpr int kSide = kBlockPatchSide;

// The blocks filed in one cell, in list order.
GArray<const GVectorBlock*> CellBlocks(const GObstacleBlocks& blocks, int column, int row)
{
    GArray<const GVectorBlock*> out;
    for (int32 index : blocks.GetCell(column, row))
        out.Add(&blocks.GetBlocks()[index]);
    return out;
}

bool IsClosedOutline(const GPolygon& polygon)
{
    const GArray<GLineSection>& e = polygon.Edges;
    for (int i = 0; i < e.GetCount(); ++i)
    {
        const GLineSection& next = e[(i + 1) % e.GetCount()];
        if (e[i].x2 != next.x1 || e[i].y2 != next.y1)
            return false;
    }
    return e.GetCount() >= 3;
}

struct PatchCase
{
    const char* name;
    std::function<uint8(int col, int row)> value;
    int blocks;
    // Points (patch offsets) inside some block and outside all.
    std::vector<GVector2> inside;
    std::vector<GVector2> outside;
};

class TerrainPatchTest : public testing::Test
{
protected:
    void SetUp() override { Blocks.Reset(64, 64); }
    int Build(const PatchCase& c, int cellX = 16, int cellZ = 32)
    {
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < kSide; ++col)
                Builder.Patch[row * kSide + col] = c.value(col, row);
        return Builder.BuildBlocksFromPatch(Blocks, cellX, cellZ, kObstacleLayer);
    }
    bool AnyContains(const GVector2& point) const
    {
        for (int i = Blocks.GetBlocks().FindNextUsed(-1); i >= 0; i = Blocks.GetBlocks().FindNextUsed(i))
            if (Blocks.GetBlocks()[i].Polygon.ContainsPoint(point))
                return true;
        return false;
    }
    GObstacleBlocks Blocks;
    GTerrainBlockBuilder Builder;
};
} // namespace

// The contour follows value 128 (above 127 is inside), is closed along the
// cell border, winds with the inside on its left, and keeps saddle corners
// apart.
TEST_F(TerrainPatchTest, MarchingSquaresCases)
{
    const PatchCase cases[] = {
        {"all inside", [](int, int) { return uint8(200); }, 1, {{1, 1}, {15, 15}}, {}},
        {"all 128", [](int, int) { return uint8(128); }, 1, {{8, 8}}, {}},
        {"all 127", [](int, int) { return uint8(127); }, 0, {}, {{8, 8}}},
        {"one peak", [](int c, int r) { return uint8(c == 8 && r == 8 ? 255 : 0); }, 1, {{8, 8.1f}}, {{7.4f, 8.1f}, {8, 8.6f}}},
        {"east half", [](int c, int) { return uint8(c >= 8 ? 255 : 0); }, 1, {{12, 3}, {7.6f, 8}}, {{7.4f, 8}, {2, 2}}},
        {"two corners",
         [](int c, int r) { return uint8((c <= 1 && r <= 1) || (c >= 15 && r >= 15) ? 255 : 0); },
         2,
         {{0.5f, 0.5f}, {15.5f, 15.5f}},
         {{8, 8}}},
        // A saddle: (5, 5) and (6, 6) inside, (6, 5) and (5, 6) outside.
        {"saddle",
         [](int c, int r) { return uint8((c == 5 && r == 5) || (c == 6 && r == 6) ? 255 : 0); },
         2,
         {{5.1f, 5.1f}, {5.9f, 5.9f}},
         {{5.5f, 5.5f}, {5.9f, 5.1f}}},
    };
    for (const PatchCase& c : cases)
    {
        SetUp();
        EXPECT_EQ(Build(c), c.blocks) << c.name;
        for (int i = Blocks.GetBlocks().FindNextUsed(-1); i >= 0; i = Blocks.GetBlocks().FindNextUsed(i))
        {
            const GVectorBlock& block = Blocks.GetBlocks()[i];
            EXPECT_TRUE(IsClosedOutline(block.Polygon)) << c.name;
            EXPECT_EQ(block.OwnerKind, kBlockOwnerWorld);
            EXPECT_EQ(block.OwnerIndex, -1);
            EXPECT_EQ(block.Type, kObstacleLayer);
            EXPECT_GE(block.Polygon.MinX, 16.0f) << c.name;
            EXPECT_LE(block.Polygon.MaxX, 32.0f) << c.name;
            EXPECT_GE(block.Polygon.MinY, 32.0f) << c.name;
            EXPECT_LE(block.Polygon.MaxY, 48.0f) << c.name;
        }
        // Filed in the cell only, even where the bounds reach its border.
        EXPECT_EQ(CellBlocks(Blocks, 1, 2).GetCount(), c.blocks) << c.name;
        EXPECT_EQ(CellBlocks(Blocks, 2, 2).GetCount(), 0) << c.name;
        EXPECT_EQ(CellBlocks(Blocks, 1, 3).GetCount(), 0) << c.name;
        for (const GVector2& p : c.inside)
            EXPECT_TRUE(AnyContains(GVector2(16 + p.x, 32 + p.y))) << c.name << " " << p.x << "," << p.y;
        for (const GVector2& p : c.outside)
            EXPECT_FALSE(AnyContains(GVector2(16 + p.x, 32 + p.y))) << c.name << " " << p.x << "," << p.y;
    }
}

TEST_F(TerrainPatchTest, AFullCellIsOneSquareAlongItsBorder)
{
    Build({"full", [](int, int) { return uint8(255); }, 1, {}, {}}, 0, 0);
    const GArray<const GVectorBlock*> cell = CellBlocks(Blocks, 0, 0);
    ASSERT_EQ(cell.GetCount(), 1);
    const GArray<GLineSection>& e = cell[0]->Polygon.Edges;
    ASSERT_EQ(e.GetCount(), 4);
    const float expected[4][4] = {{0, 0, 16, 0}, {16, 0, 16, 16}, {16, 16, 0, 16}, {0, 16, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(e[i].x1, expected[i][0]) << i;
        EXPECT_EQ(e[i].y1, expected[i][1]) << i;
        EXPECT_EQ(e[i].x2, expected[i][2]) << i;
        EXPECT_EQ(e[i].y2, expected[i][3]) << i;
    }
}

TEST_F(TerrainPatchTest, CrossingsInterpolateTo128)
{
    // Values rise along x by 16 a vertex: 128 lies exactly at column 8.
    Build({"ramp", [](int c, int) { return uint8(c * 16 > 255 ? 255 : c * 16); }, 1, {}, {}}, 0, 0);
    const GArray<const GVectorBlock*> cell = CellBlocks(Blocks, 0, 0);
    ASSERT_EQ(cell.GetCount(), 1);
    EXPECT_EQ(cell[0]->Polygon.MinX, 8.0f);
    EXPECT_EQ(cell[0]->Polygon.MaxX, 16.0f);
}

TEST(TerrainBlockJoining, SegmentsJoinAtEqualKeysAndCollinearPointsGo)
{
    GTerrainBlockBuilder builder;
    // Arrive out of order: the middle piece first, then one after it and one
    // before it, then a separate piece that a merge joins on.
    builder.AddBlockEdge({1, 0}, 2, {2, 0}, 3);
    builder.AddBlockEdge({2, 0}, 3, {3, 0}, 4);
    builder.AddBlockEdge({0, 0}, 1, {1, 0}, 2);
    builder.AddBlockEdge({4, 1}, 5, {4, 4}, 6);
    builder.AddBlockEdge({3, 0}, 4, {4, 1}, 5);
    ASSERT_EQ(builder.GetPolylines().GetCount(), 2);
    builder.MergeBlockPolylines();
    ASSERT_EQ(builder.GetPolylines().GetCount(), 1);
    const GBlockPolyline& line = builder.GetPolylines()[0];
    EXPECT_EQ(line.StartKey, 1);
    EXPECT_EQ(line.EndKey, 6);
    EXPECT_EQ(line.Points.GetCount(), 6);
    builder.SimplifyBlockPolylines();
    // (0,0) (3,0) (4,1) (4,4): the bends at (3,0) and (4,1) give a cross
    // product of 3, the straight points 0.
    ASSERT_EQ(line.Points.GetCount(), 4);
    EXPECT_EQ(line.Points[1].x, 3.0f);
    EXPECT_EQ(line.Points[2].y, 1.0f);
}

namespace
{
class TerrainRebuildTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        WorldWithMap(64, 64);
    }
    void TearDown() override
    {
        ReleaseSearchGraphs(World());
        WorldTest::TearDown();
    }
    int CountOfType(uint16 type) const
    {
        const GObstacleBlocks& blocks = Made->GetObstacleBlocks();
        int n = 0;
        for (int i = blocks.GetBlocks().FindNextUsed(-1); i >= 0; i = blocks.GetBlocks().FindNextUsed(i))
            n += blocks.GetBlocks()[i].Type == type;
        return n;
    }
    void Fill(GField<float>& field, float value)
    {
        for (int i = 0; i < field.GetSize(); ++i)
            field.GetData()[i] = value;
    }
    void AddLayer(int flags, uint8 weight)
    {
        while (World().TileLayers.GetCount() < 2)
            World().TileLayers.AddEmpty();
        GTileLayer& layer = World().TileLayers[World().TileLayers.AddEmpty()];
        layer.Flags = flags;
        const int index = World().TileLayers.GetCount() - 1;
        for (int i = 0; i < World().Blends.GetSize(); ++i)
            World().Blends.GetPlane(index - 1)[i] = weight;
    }
};
} // namespace

// Water for land movers: the depth over the ground grid scaled to 255 at
// one unit (0.25 deep is 63, outside; 0.75 is 191, inside); a ford layer
// painted at full weight opens it.
TEST_F(TerrainRebuildTest, WaterDepthAndFords)
{
    const struct
    {
        float depth;
        int fordWeight;
        int cells;
    } cases[] = {{0.25f, -1, 0}, {0.75f, -1, 16}, {2.0f, -1, 16}, {2.0f, 255, 0}, {2.0f, 100, 16}};
    for (const auto& c : cases)
    {
        World().TileLayers.Clear();
        for (int k = 0; k < kWeightedLayers; ++k)
            std::memset(World().Blends.GetPlane(k), 0, size_t(World().Blends.GetSize()));
        Fill(World().GroundHeights, 0.0f);
        Fill(World().WaterHeights, c.depth);
        if (c.fordWeight >= 0)
            AddLayer(4, uint8(c.fordWeight));
        World().RebuildWaterBlocks();
        // The far border reads the ground as 0 and the water from outside
        // the map as 0, so the deep cases fill every cell, one block each.
        EXPECT_EQ(CountOfType(kObstacleWater), c.cells) << c.depth << " ford " << c.fordWeight;
    }
}

TEST_F(TerrainRebuildTest, ClosedCellsAndLayersReplaceOnlyTheirOwnKind)
{
    World().Tiles(1, 1).Flags = kTileOpen | kTileBorder;
    World().Tiles(2, 1).Flags = kTileOpen | kTileDisabledSector;
    GArray<GLineSection> doodad;
    doodad.Add(GLineSection(20, 20, 24, 20));
    doodad.Add(GLineSection(24, 20, 22, 24));
    doodad.Add(GLineSection(22, 24, 20, 20));
    World().GetObstacleBlocks().Add(kBlockOwnerDoodad, 3, kObstacleClosedTile, doodad);
    AddLayer(1, 0);
    for (int z = 0; z < 16; ++z)
        World().Blends.At(40, z, 1) = 255;
    for (int pass = 0; pass < 2; ++pass)
    {
        World().RebuildTileBlocks();
        World().RebuildLayerBlocks();
        World().RebuildLayerBlocks16();
        EXPECT_EQ(CountOfType(kObstacleClosedTile), 3) << pass;
        EXPECT_EQ(CountOfType(kObstacleLayer), 1) << pass;
        EXPECT_EQ(CountOfType(kObstacleLayer16), 0) << pass;
    }
    // The closed cell's shared edge lies on the cell border, and an open
    // neighbour is clear of it.
    const GObstacleBlocks& blocks = World().GetObstacleBlocks();
    EXPECT_TRUE(blocks.IsCircleBlocked(GCircle({31.9f, 24}, 0.05f), kObstacleClosedTile));
    EXPECT_FALSE(blocks.IsCircleBlocked(GCircle({8, 24}, 7.9f), kObstacleClosedTile));
    World().Tiles(1, 1).Flags = kTileOpen;
    World().RebuildTileBlocks();
    EXPECT_EQ(CountOfType(kObstacleClosedTile), 2);
}

TEST_F(TerrainRebuildTest, DryLandForWatercraft)
{
    Fill(World().Heights, 0.0f);
    // Water 1 deep in the west half, dry (0.6 below ground) in the east.
    for (int z = 0; z <= 64; ++z)
        for (int x = 0; x <= 64; ++x)
            World().WaterHeights(x, z) = x < 32 ? 1.0f : -0.6f;
    World().RebuildShoreBlocks();
    const GObstacleBlocks& blocks = World().GetObstacleBlocks();
    EXPECT_FALSE(blocks.IsCircleBlocked(GCircle({12, 30}, 2), kObstacleDryLand));
    EXPECT_TRUE(blocks.IsCircleBlocked(GCircle({40, 30}, 2), kObstacleDryLand));
}

// The update rebuilds what its mask names; without a game logic no graph
// is touched, and a route then keeps off the closed cells.
TEST_F(TerrainRebuildTest, UpdateRebuildsBlocksAndRoutesGoAround)
{
    for (int row = 0; row < 3; ++row)
        World().Tiles(2, row).Flags = kTileOpen | kTileBorder;
    GGraph* kept = new GGraph();
    kept->Mask = kObstacleClosedTile;
    World().SearchGraphs2.Add(kept);
    World().SetUpdateFlags(0xFFF);
    UpdateSearchGraph(World(), false);
    EXPECT_EQ(World().GetUpdateFlags(), 0);
    EXPECT_EQ(CountOfType(kObstacleClosedTile), 3);
    ASSERT_EQ(World().SearchGraphs2.GetCount(), 1);
    World().SetUpdateFlags(kObstacleClosedTile);
    UpdateSearchGraph(World(), true);
    EXPECT_EQ(World().SearchGraphs2.GetCount(), 0);

    GArray<GPoint2> path;
    GArray<GVector2> noPoints;
    SearchPathA(World(), noPoints, 8, 8, 56, 8, 1.0f, kObstacleClosedTile, path);
    ASSERT_GE(path.GetCount(), 2);
    float x = 8, z = 8;
    bool wentOver = false;
    for (const GPoint2& p : path)
    {
        wentOver |= p.y > 48.0f;
        GOrientedRect leg;
        leg.SetFromSegment(x, z, p.x, p.y, 1.0f);
        EXPECT_FALSE(World().GetObstacleBlocks().IsRectBlocked(leg, kObstacleClosedTile)) << p.x << "," << p.y;
        x = p.x;
        z = p.y;
    }
    EXPECT_TRUE(wentOver);
}

// The update redraws the blocks into the world's overlay lines when the
// debug switch is on: edge by edge just above the ground, dry land left out.
TEST_F(TerrainRebuildTest, UpdateDrawsTheBlocksWhenAsked)
{
    World().Tiles(1, 1).Flags = kTileOpen | kTileBorder;
    Fill(World().GroundHeights, 2.0f);
    GArray<GLineSection> shore;
    shore.Add(GLineSection(40, 40, 44, 40));
    shore.Add(GLineSection(44, 40, 42, 44));
    shore.Add(GLineSection(42, 44, 40, 40));
    World().GetObstacleBlocks().Add(kBlockOwnerDoodad, 1, kObstacleDryLand, shore);
    const auto lines = [&]() { return SceneLines(*GetWorldScene(), World().GetOverlayLineGroup()); };
    World().ShowVectorBlocks = true;
    World().SetUpdateFlags(kObstacleClosedTile);
    UpdateSearchGraph(World(), false);
    ASSERT_EQ(lines().GetCount(), 4);
    for (const SceneLine& line : lines())
    {
        EXPECT_EQ(line.Colour, 0xFFC0C080u);
        EXPECT_FLOAT_EQ(line.P0.y, 2.05f);
        EXPECT_TRUE(line.P0.x == 16.0f || line.P0.x == 32.0f);
    }
    World().ShowVectorBlocks = false;
    World().SetUpdateFlags(kObstacleClosedTile);
    UpdateSearchGraph(World(), false);
    EXPECT_EQ(lines().GetCount(), 0);
}

// A graph built with a debug line group draws a line per edge as the edges
// are made, then a circle of its radius round every node.
TEST_F(TerrainRebuildTest, GraphBuildDrawsItsEdgesAndNodesWhenAsked)
{
    uint32 group = 0;
    GetWorldScene()->CreateLineGroup(&group, 0);
    GArray<GVector2> noPoints;
    GArray<GLineSection> box;
    box.Add(GLineSection(20, 20, 28, 20));
    box.Add(GLineSection(28, 20, 28, 28));
    box.Add(GLineSection(28, 28, 20, 28));
    box.Add(GLineSection(20, 28, 20, 20));
    World().GetObstacleBlocks().Add(kBlockOwnerDoodad, 0, kObstacleLayer, box);
    GGraph* plain = BuildSearchGraph(World(), noPoints, 1.0f, kObstacleLayer);
    GGraph* drawn = BuildSearchGraph(World(), noPoints, 1.0f, kObstacleLayer, group);
    const GGraph& graph = *drawn;
    int edges = 0;
    for (const GGraphNode& node : graph.Nodes)
        edges += node.Edges.GetCount();
    const GArray<SceneLine> lines = SceneLines(*GetWorldScene(), group);
    int edgeLines = 0, nodeLines = 0;
    for (const SceneLine& line : lines)
    {
        if (line.Colour == 0xFFFFFF00u)
        {
            EXPECT_FLOAT_EQ(line.P0.y, 0.2f);
        }
        edgeLines += line.Colour == 0xFFFFFF00u;
        nodeLines += line.Colour == 0xFFFFC000u;
    }
    EXPECT_EQ(edgeLines * 2, edges);
    EXPECT_GE(nodeLines, graph.Nodes.GetCount());
    EXPECT_EQ(edgeLines + nodeLines, lines.GetCount());
    // Drawing changes nothing in the graph.
    ASSERT_EQ(plain->Nodes.GetCount(), graph.Nodes.GetCount());
    for (int i = 0; i < graph.Nodes.GetCount(); ++i)
        EXPECT_EQ(plain->Nodes[i].Edges.GetCount(), graph.Nodes[i].Edges.GetCount());
    DestroySearchGraph(plain);
    DestroySearchGraph(drawn);
    GetWorldScene()->DestroyLineGroup(group);
}

// The edges come from buckets around each node, or from every pair when a
// node lies too far out to be bucketed: the same edges either way.
TEST_F(TerrainRebuildTest, GraphEdgesAreTheSameWithANodeFarOffTheMap)
{
    GArray<GLineSection> box;
    box.Add(GLineSection(20, 20, 28, 20));
    box.Add(GLineSection(28, 20, 28, 28));
    box.Add(GLineSection(28, 28, 20, 28));
    box.Add(GLineSection(20, 28, 20, 20));
    World().GetObstacleBlocks().Add(kBlockOwnerDoodad, 0, kObstacleLayer, box);
    GArray<GVector2> near, far;
    near.Add(GVector2(70, 70)); // off the map but bucketed
    far.Add(GVector2(5.0e6f, 70));
    GGraph* bucketed = BuildSearchGraph(World(), near, 1.0f, kObstacleLayer);
    GGraph* everyPair = BuildSearchGraph(World(), far, 1.0f, kObstacleLayer);
    ASSERT_EQ(bucketed->Nodes.GetCount(), everyPair->Nodes.GetCount());
    // The navigation point's node: the one of weight 0.5.
    int last = -1;
    for (int i = 0; i < bucketed->Nodes.GetCount(); ++i)
        if (bucketed->Nodes[i].Weight == 0.5f)
            last = i;
    ASSERT_GE(last, 0);
    EXPECT_EQ(everyPair->Nodes[last].Weight, 0.5f);
    int edges = 0;
    for (int i = 0; i < bucketed->Nodes.GetCount(); ++i)
    {
        // The navigation point's own edges differ (one is near, one far).
        GArray<uint32> a, b;
        for (uint32 e : bucketed->Nodes[i].Edges)
            if (i != last && GraphEdgeTarget(e) != last)
                a.Add(e);
        for (uint32 e : everyPair->Nodes[i].Edges)
            if (i != last && GraphEdgeTarget(e) != last)
                b.Add(e);
        ASSERT_EQ(a.GetCount(), b.GetCount()) << i;
        for (int k = 0; k < a.GetCount(); ++k)
            EXPECT_EQ(a[k], b[k]) << i;
        edges += a.GetCount();
    }
    EXPECT_GT(edges, 0);
    EXPECT_EQ(everyPair->Nodes[last].Edges.GetCount(), 0);
    DestroySearchGraph(bucketed);
    DestroySearchGraph(everyPair);
}
