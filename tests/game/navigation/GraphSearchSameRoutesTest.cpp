// The fast search must take every choice the plain scan of the open list
// takes: the same route, point for point, on graphs full of equal
// estimates (a square lattice), with half-cost navigation points (whose
// estimates overshoot, so closed nodes reopen) and with obstacles hiding
// nodes from the start and the goal. The obstacle test that walks only the
// cells a corridor reaches gives the answer of the test of every cell.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/navigation/Graph.h"
#include "game/navigation/Obstacles.h"

namespace
{
struct SameRoutesRandom
{
    uint32 State;
    float Next(float range)
    {
        State = State * 1664525u + 1013904223u;
        return float(State >> 8) / float(1u << 24) * range;
    }
};

GArray<GLineSection> SameRoutesBox(float x0, float z0, float x1, float z1)
{
    GArray<GLineSection> edges;
    edges.Add(GLineSection(x0, z0, x1, z0));
    edges.Add(GLineSection(x1, z0, x1, z1));
    edges.Add(GLineSection(x1, z1, x0, z1));
    edges.Add(GLineSection(x0, z1, x0, z0));
    return edges;
}

// Boxes strewn over a square map and a graph over it: lattice nodes every
// `spacing` units that are clear of the boxes, with every fifth node a
// navigation point when asked, joined within 64 units over free corridors
// (in ascending target order, as the build makes them).
struct SameRoutesWorld
{
    SameRoutesWorld(float side, int boxes, float spacing, bool navigationPoints, uint32 seed)
    {
        obstacles.Reset(int32(side), int32(side));
        SameRoutesRandom random{seed};
        for (int i = 0; i < boxes; ++i)
        {
            const float x = 8.0f + random.Next(side - 16.0f), z = 8.0f + random.Next(side - 16.0f);
            const float half = 1.5f + random.Next(5.0f);
            obstacles.Add(kBlockOwnerDoodad, 0, kObstacleLayer, SameRoutesBox(x - half, z - half, x + half, z + half));
        }
        graph.Radius = 0.5f;
        graph.Mask = kObstacleLayer;
        int index = 0;
        for (float z = spacing * 0.5f; z < side; z += spacing)
            for (float x = spacing * 0.5f; x < side; x += spacing, ++index)
            {
                if (obstacles.IsCircleBlocked(GCircle(GVector2(x, z), graph.Radius), graph.Mask))
                    continue;
                const int32 node = graph.Nodes.AddEmpty();
                graph.Nodes[node].X = x;
                graph.Nodes[node].Z = z;
                graph.Nodes[node].Weight = navigationPoints && index % 5 == 0 ? 0.5f : 1.0f;
            }
        for (int32 i = 0; i < graph.Nodes.GetCount(); ++i)
            for (int32 j = 0; j < i; ++j)
            {
                const float dx = graph.Nodes[j].X - graph.Nodes[i].X, dz = graph.Nodes[j].Z - graph.Nodes[i].Z;
                if (dx * dx + dz * dz > kMaxGraphEdgeLengthSq)
                    continue;
                GOrientedRect rect;
                rect.SetFromSegment(graph.Nodes[i].X, graph.Nodes[i].Z, graph.Nodes[j].X, graph.Nodes[j].Z, 1.0f);
                if (!obstacles.IsRectBlocked(rect, graph.Mask))
                    graph.AddEdgePair(i, j);
            }
    }
    GObstacleBlocks obstacles;
    GGraph graph;
};

class SameRoutesCorridors : public GIGraphCorridors
{
public:
    SameRoutesCorridors(const GObstacleBlocks& obstacles, uint16 mask) : Obstacles(obstacles), Mask(mask) {}
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        ++Tests;
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, width);
        return !Obstacles.IsRectBlocked(rect, Mask);
    }
    mutable int Tests = 0;

private:
    const GObstacleBlocks& Obstacles;
    uint16 Mask;
};

bool SameRoutePoints(const GArray<GPoint2>& a, const GArray<GPoint2>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32 i = 0; i < a.GetCount(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}
} // namespace

TEST(GraphSearchSameRoutesTest, FastSearchTakesTheScansRouteEveryTime)
{
    const struct
    {
        const char* name;
        float side;
        int boxes;
        float spacing;
        bool navigationPoints;
        // Ends on the half lattice: mirror-image nodes tie exactly.
        bool snapped;
    } cases[] = {
        {"lattice of equal estimates", 160.0f, 0, 8.0f, false, true},
        {"lattice among boxes", 200.0f, 60, 8.0f, false, true},
        {"half-cost points reopen closed nodes", 200.0f, 60, 10.0f, true, false},
        {"sparse nodes, walls of boxes", 256.0f, 160, 16.0f, true, false},
    };
    for (const auto& c : cases)
    {
        SameRoutesWorld world(c.side, c.boxes, c.spacing, c.navigationPoints, 77u);
        SameRoutesCorridors corridors(world.obstacles, world.graph.Mask);
        SameRoutesRandom random{991u};
        GArray<GPoint2> fast, scan;
        int found = 0, fastTests = 0, scanTests = 0;
        for (int search = 0; search < 150; ++search)
        {
            float sx = 1.0f + random.Next(c.side - 2.0f), sz = 1.0f + random.Next(c.side - 2.0f);
            float gx = 1.0f + random.Next(c.side - 2.0f), gz = 1.0f + random.Next(c.side - 2.0f);
            if (c.snapped)
            {
                const float half = c.spacing * 0.5f;
                sx = std::floor(sx / half) * half;
                sz = std::floor(sz / half) * half;
                gx = std::floor(gx / half) * half;
                gz = search % 2 == 0 ? sz : std::floor(gz / half) * half;
            }
            corridors.Tests = 0;
            world.graph.FindPath(sx, sz, gx, gz, corridors, fast);
            fastTests += corridors.Tests;
            corridors.Tests = 0;
            world.graph.FindPathByListScan(sx, sz, gx, gz, corridors, scan);
            scanTests += corridors.Tests;
            ASSERT_TRUE(SameRoutePoints(fast, scan)) << c.name << ", search " << search;
            found += fast.GetCount() > 0;
        }
        // The searches route for real, and the fast one asks far fewer
        // corridors than the scan's two per node.
        EXPECT_GT(found, 75) << c.name;
        EXPECT_LT(fastTests * 2, scanTests) << c.name;
    }
}

TEST(GraphSearchSameRoutesTest, CoordinatesThatAreNotNumbersGetTheScansAnswer)
{
    SameRoutesWorld world(96.0f, 6, 8.0f, false, 5u);
    SameRoutesCorridors corridors(world.obstacles, world.graph.Mask);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float starts[][4] = {{nan, 10, 50, 50}, {10, 10, nan, 50}, {10, 10, 50, inf}, {-inf, 10, 50, 50}};
    for (const auto& s : starts)
    {
        GArray<GPoint2> fast, scan;
        world.graph.FindPath(s[0], s[1], s[2], s[3], corridors, fast);
        world.graph.FindPathByListScan(s[0], s[1], s[2], s[3], corridors, scan);
        EXPECT_EQ(fast.GetCount(), scan.GetCount());
        for (int32 i = 0; i < fast.GetCount() && i < scan.GetCount(); ++i)
        {
            // Not-a-number points compare unequal: compare the bits' kinds.
            EXPECT_EQ(std::isnan(fast[i].x), std::isnan(scan[i].x));
            if (!std::isnan(fast[i].x))
            {
                EXPECT_EQ(fast[i].x, scan[i].x);
            }
        }
    }
}

TEST(GraphSearchSameRoutesTest, CorridorTestWalksOnlyReachedCellsWithTheSameAnswer)
{
    // The answer of every block of the mask tested directly: what the test
    // of every cell in the bounds box gives.
    SameRoutesWorld world(320.0f, 300, 64.0f, false, 31u);
    const GObstacleBlocks& obstacles = world.obstacles;
    auto everyBlock = [&](const GOrientedRect& rect, uint16 mask)
    {
        const GHeap<GVectorBlock>& blocks = obstacles.GetBlocks();
        for (int32 b = blocks.FindNextUsed(-1); b >= 0; b = blocks.FindNextUsed(b))
        {
            const GVectorBlock& block = blocks[b];
            const GCircle bound(GVector2(block.Polygon.CenterX, block.Polygon.CenterY), block.Polygon.Radius);
            if ((block.Type & mask) != 0 && rect.OverlapsCircleCoarse(bound) && block.Polygon.IntersectsRect(rect))
                return true;
        }
        return false;
    };
    SameRoutesRandom random{4242u};
    int blocked = 0, free = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // Long and short corridors at every angle, some reaching past the
        // map's sides, some as wide as a tank.
        const float x1 = -20.0f + random.Next(360.0f), z1 = -20.0f + random.Next(360.0f);
        const float length = i % 3 == 0 ? random.Next(400.0f) : random.Next(40.0f);
        const float angle = random.Next(6.2831853f);
        const float x2 = x1 + std::sin(angle) * length, z2 = z1 + std::cos(angle) * length;
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, i % 4 == 0 ? 5.0f : 1.0f);
        const bool answer = obstacles.IsRectBlocked(rect, kObstacleLayer);
        ASSERT_EQ(answer, everyBlock(rect, kObstacleLayer)) << "corridor " << i;
        (answer ? blocked : free) += 1;
    }
    EXPECT_GT(blocked, 300);
    EXPECT_GT(free, 300);
}

namespace
{
// Every pair within reach listed, each corridor asked of the boxes only
// when the search asks, from the higher node to the lower as the build
// asks it: the whole build's graph, decided late.
class SameRoutesAskedEdges final : public GIGraphLazyEdges
{
public:
    explicit SameRoutesAskedEdges(const GObstacleBlocks& obstacles) : Obstacles(obstacles) {}
    void Complete(GGraph&, int32) override {}
    bool IsEdgeOpen(GGraph& graph, int32 node, int32 edge) override
    {
        ++Asked;
        const int32 other = GraphEdgeTarget(graph.Nodes[node].Edges[edge]);
        const GGraphNode& high = graph.Nodes[other > node ? other : node];
        const GGraphNode& low = graph.Nodes[other > node ? node : other];
        GOrientedRect rect;
        rect.SetFromSegment(high.X, high.Z, low.X, low.Z, 2.0f * graph.Radius);
        return !Obstacles.IsRectBlocked(rect, graph.Mask);
    }
    int Asked = 0;

private:
    const GObstacleBlocks& Obstacles;
};

// The boxes' corridors, and none longer than the sight: nodes beyond it
// from the start are reached only over edges, so their places in the ties
// are the order the search met them.
class SameRoutesShortSight final : public GIGraphCorridors
{
public:
    SameRoutesShortSight(const GObstacleBlocks& obstacles, uint16 mask, float sight)
        : Boxes(obstacles, mask), Sight(sight)
    {
    }
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        const float dx = x2 - x1, dz = z2 - z1;
        return (Sight <= 0.0f || dx * dx + dz * dz <= Sight * Sight) && Boxes.IsRectFree(x1, z1, x2, z2, width);
    }

private:
    SameRoutesCorridors Boxes;
    float Sight;
};
} // namespace

// A search whose edges are asked only once their target could be taken
// must take the whole graph's route point for point: among ties (a
// lattice), with half-cost points whose closed nodes reopen, and behind
// walls of boxes where most edges are closed; and it asks far fewer
// corridors than the scan, which asks every edge it walks.
TEST(GraphSearchSameRoutesTest, EdgesAskedWhenTheirTargetComesFirstGiveTheWholeGraphsRoute)
{
    const struct
    {
        const char* name;
        float side;
        int boxes;
        float spacing;
        bool navigationPoints;
        // 0: as far as the boxes let.
        float sight;
    } cases[] = {
        {"lattice of equal estimates among a few boxes", 128.0f, 12, 8.0f, false, 0.0f},
        {"lattice seen only near the ends", 128.0f, 12, 8.0f, false, 12.0f},
        {"lattice among boxes", 160.0f, 60, 8.0f, false, 0.0f},
        {"half-cost points reopen closed nodes", 160.0f, 60, 10.0f, true, 0.0f},
        {"half-cost points seen only near the ends", 160.0f, 60, 10.0f, true, 24.0f},
        {"crowded boxes close most edges", 160.0f, 110, 8.0f, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SameRoutesWorld world(c.side, c.boxes, c.spacing, c.navigationPoints, 19u);
        GGraph listed;
        listed.Radius = world.graph.Radius;
        listed.Mask = world.graph.Mask;
        for (const GGraphNode& node : world.graph.Nodes)
        {
            const int32 added = listed.Nodes.AddEmpty();
            listed.Nodes[added].X = node.X;
            listed.Nodes[added].Z = node.Z;
            listed.Nodes[added].Weight = node.Weight;
        }
        for (int32 i = 0; i < listed.Nodes.GetCount(); ++i)
            for (int32 j = 0; j < i; ++j)
            {
                const float dx = listed.Nodes[j].X - listed.Nodes[i].X, dz = listed.Nodes[j].Z - listed.Nodes[i].Z;
                if (dx * dx + dz * dz <= kMaxGraphEdgeLengthSq)
                    listed.AddEdgePair(i, j);
            }
        SameRoutesAskedEdges asked(world.obstacles);
        listed.LazyEdges = &asked;
        SameRoutesShortSight corridors(world.obstacles, world.graph.Mask, c.sight);
        SameRoutesRandom random{313u};
        GArray<GPoint2> whole, late, scan;
        int found = 0, lateAsked = 0, scanAsked = 0;
        for (int search = 0; search < 120; ++search)
        {
            float sx = 1.0f + random.Next(c.side - 2.0f), sz = 1.0f + random.Next(c.side - 2.0f);
            float gx = 1.0f + random.Next(c.side - 2.0f), gz = 1.0f + random.Next(c.side - 2.0f);
            if (search % 2 == 0)
            {
                // On the half lattice: mirror-image nodes tie exactly.
                const float half = c.spacing * 0.5f;
                sx = std::floor(sx / half) * half;
                sz = std::floor(sz / half) * half;
                gx = std::floor(gx / half) * half;
                gz = sz;
            }
            world.graph.FindPath(sx, sz, gx, gz, corridors, whole);
            asked.Asked = 0;
            listed.FindPath(sx, sz, gx, gz, corridors, late);
            lateAsked += asked.Asked;
            asked.Asked = 0;
            listed.FindPathByListScan(sx, sz, gx, gz, corridors, scan);
            scanAsked += asked.Asked;
            ASSERT_TRUE(SameRoutePoints(late, whole)) << c.name << ", search " << search;
            ASSERT_TRUE(SameRoutePoints(scan, whole)) << c.name << ", search " << search;
            found += whole.GetCount() > 0;
        }
        // Routes are found for real; a search that fails asks whatever it
        // reaches either way, so the crowd saves least.
        EXPECT_GT(found, 40) << c.name;
        EXPECT_LT(lateAsked * 3, scanAsked) << c.name << ": " << lateAsked << " asked late, " << scanAsked << " by the scan";
    }
}
