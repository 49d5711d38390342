#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Obstacles.h"

namespace
{
// The corridors a test declares free, in either direction; everything
// else is blocked.
class FakeCorridors : public GIGraphCorridors
{
public:
    FakeCorridors& Free(float x1, float z1, float x2, float z2)
    {
        Segments.push_back({x1, z1, x2, z2});
        return *this;
    }
    bool IsRectFree(float x1, float z1, float x2, float z2, float) const override
    {
        for (const auto& s : Segments)
            if ((s[0] == x1 && s[1] == z1 && s[2] == x2 && s[3] == z2) ||
                (s[0] == x2 && s[1] == z2 && s[2] == x1 && s[3] == z1))
                return true;
        return false;
    }

private:
    std::vector<std::array<float, 4>> Segments;
};

// A counter-clockwise rectangle outline.
GArray<GLineSection> Box(float x0, float z0, float x1, float z1)
{
    GArray<GLineSection> edges;
    edges.Add(GLineSection(x0, z0, x1, z0));
    edges.Add(GLineSection(x1, z0, x1, z1));
    edges.Add(GLineSection(x1, z1, x0, z1));
    edges.Add(GLineSection(x0, z1, x0, z0));
    return edges;
}

int32 AddNode(GGraph& graph, float x, float z, float weight = 1.0f)
{
    const int32 index = graph.Nodes.AddEmpty();
    graph.Nodes[index].X = x;
    graph.Nodes[index].Z = z;
    graph.Nodes[index].Weight = weight;
    return index;
}

void Edge(GGraph& graph, int32 from, int32 to, int32 thousandths)
{
    graph.Nodes[from].Edges.Add(uint32(to) | (uint32(thousandths) << 16));
}

std::vector<std::pair<float, float>> Points(const GArray<GPoint2>& path)
{
    std::vector<std::pair<float, float>> points;
    for (const GPoint2& p : path)
        points.push_back({p.x, p.y});
    return points;
}

// A "GRPH" payload in a chunk, read back from the start of the chunk.
class GraphChunk
{
public:
    explicit GraphChunk(const std::function<void(GStream&)>& write)
    {
        Stream.BeginWriteChunk(GStream::MakeTag("GRPH"));
        write(Stream);
        Stream.EndWriteChunk();
        Stream.Seek(0, 0);
        Stream.BeginReadChunk();
    }
    ~GraphChunk()
    {
        for (GGraph* graph : Graphs)
            delete graph;
    }
    void Read() { ReadSearchGraphs(Stream, Graphs); }
    std::string ReadError()
    {
        try
        {
            Read();
        }
        catch (const GError& error)
        {
            return error.What();
        }
        return "";
    }
    GStreamBuffer Stream;
    GArray<GGraph*> Graphs;
};

void I32(GStream& s, int32 v)
{
    s.WriteU32(uint32(v));
}
void Mask(GStream& s, uint16 mask)
{
    const uint8 bytes[2] = {uint8(mask), uint8(mask >> 8)};
    s.Write(bytes, 2);
}
} // namespace

TEST(GraphEdgeTest, CostIsTheWeightedLengthInTruncatedThousandths)
{
    const struct
    {
        float wa, wb, length;
        uint32 thousandths;
    } cases[] = {
        {1.0f, 1.0f, 64.0f, 64000},
        {0.5f, 1.0f, 10.0f, 7500},
        {0.5f, 0.5f, 3.0f, 1500},
        {1.0f, 1.0f, 1.0009f, 1000},
    };
    for (const auto& c : cases)
    {
        GGraph graph;
        AddNode(graph, 5, 5, c.wa);
        AddNode(graph, 5 + c.length, 5, c.wb);
        graph.AddEdgePair(0, 1);
        ASSERT_EQ(graph.Nodes[0].Edges.GetCount(), 1);
        ASSERT_EQ(graph.Nodes[1].Edges.GetCount(), 1);
        EXPECT_EQ(graph.Nodes[0].Edges[0], 1u | (c.thousandths << 16)) << c.length;
        EXPECT_EQ(graph.Nodes[1].Edges[0], 0u | (c.thousandths << 16)) << c.length;
    }
}

TEST(GraphStoredFormTest, WrittenGraphsReadBackEqual)
{
    GArray<GGraph*> written;
    GGraph a, b;
    a.Radius = 2.5f;
    a.Mask = 0x8A09;
    AddNode(a, 8, 8);
    AddNode(a, 24, 8, 0.5f);
    AddNode(a, 24, 40);
    a.AddEdgePair(1, 0);
    a.AddEdgePair(2, 1);
    b.Radius = 0.75f;
    b.Mask = 1;
    written.Add(&a);
    written.Add(&b);
    GraphChunk chunk([&](GStream& s) { WriteSearchGraphs(s, written); });
    chunk.Read();
    ASSERT_EQ(chunk.Graphs.GetCount(), 2);
    for (int g = 0; g < 2; ++g)
    {
        const GGraph& in = *written[g];
        const GGraph& out = *chunk.Graphs[g];
        EXPECT_EQ(out.Radius, in.Radius);
        EXPECT_EQ(out.Mask, in.Mask);
        ASSERT_EQ(out.Nodes.GetCount(), in.Nodes.GetCount());
        for (int n = 0; n < in.Nodes.GetCount(); ++n)
        {
            EXPECT_EQ(out.Nodes[n].X, in.Nodes[n].X);
            EXPECT_EQ(out.Nodes[n].Z, in.Nodes[n].Z);
            EXPECT_EQ(out.Nodes[n].Weight, in.Nodes[n].Weight);
            ASSERT_EQ(out.Nodes[n].Edges.GetCount(), in.Nodes[n].Edges.GetCount());
            for (int e = 0; e < in.Nodes[n].Edges.GetCount(); ++e)
                EXPECT_EQ(out.Nodes[n].Edges[e], in.Nodes[n].Edges[e]);
        }
    }
    EXPECT_TRUE(chunk.Stream.IsChunkEnd());
}

TEST(GraphStoredFormTest, NegativeGraphAndNodeCountsReadAsNone)
{
    GraphChunk noGraphs([](GStream& s) { I32(s, -1); });
    noGraphs.Read();
    EXPECT_EQ(noGraphs.Graphs.GetCount(), 0);

    GraphChunk noNodes(
        [](GStream& s)
        {
            I32(s, 1);
            s.WriteFloat(1.0f);
            Mask(s, 8);
            I32(s, -7);
        });
    noNodes.Read();
    ASSERT_EQ(noNodes.Graphs.GetCount(), 1);
    EXPECT_EQ(noNodes.Graphs[0]->Nodes.GetCount(), 0);
    EXPECT_EQ(noNodes.Graphs[0]->Mask, 8);
}

TEST(GraphStoredFormTest, DamagedRecordsAreRefused)
{
    // One node at (1, 2) with the given edge count and edges, weight 1.
    auto oneNode = [](int32 graphCount, int32 nodeCount, int32 edgeCount, std::vector<uint32> edges)
    {
        return [=](GStream& s)
        {
            I32(s, graphCount);
            s.WriteFloat(1.0f);
            Mask(s, 1);
            I32(s, nodeCount);
            s.WriteFloat(1.0f);
            s.WriteFloat(2.0f);
            I32(s, edgeCount);
            for (uint32 e : edges)
                s.WriteU32(e);
            s.WriteFloat(1.0f);
        };
    };
    const struct
    {
        const char* what;
        std::function<void(GStream&)> write;
        const char* error;
    } cases[] = {
        {"more graphs than bytes", oneNode(1000, 1, 0, {}), "Invalid Array Size"},
        {"more nodes than bytes", oneNode(1, 0x00FFFFFF, 0, {}), "Invalid Array Size"},
        {"negative edge count", oneNode(1, 1, -1, {}), "Invalid Array Size"},
        {"edge count above the limit", oneNode(1, 1, 16777217, {}), "Invalid Array Size"},
        {"more edges than bytes", oneNode(1, 1, 100, {0}), "Invalid Array Size"},
        {"edge to a missing node", oneNode(1, 1, 1, {1u | (5000u << 16)}),
         "Search graph edge to a missing node"},
    };
    for (const auto& c : cases)
    {
        GraphChunk chunk(c.write);
        EXPECT_EQ(chunk.ReadError(), c.error) << c.what;
    }
}

TEST(GraphStoredFormTest, MoreNodesThanEdgesCanNameAreRefused)
{
    GraphChunk chunk(
        [](GStream& s)
        {
            I32(s, 1);
            s.WriteFloat(1.0f);
            Mask(s, 1);
            I32(s, kMaxGraphNodes + 1);
            const uint8 node[16] = {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
            for (int i = 0; i <= kMaxGraphNodes; ++i)
                s.Write(node, 16);
        });
    EXPECT_EQ(chunk.ReadError(), "Search graph with more nodes than edges can name");
}

TEST(GraphSearchTest, ANodeSeenFromStartAndGoalIsThePath)
{
    GGraph graph;
    graph.Radius = 1;
    AddNode(graph, 50, 50);
    AddNode(graph, 5, 40);
    FakeCorridors free;
    // Start and goal see each other too: the path still passes a node.
    free.Free(0, 0, 10, 0).Free(0, 0, 5, 40).Free(5, 40, 10, 0);
    GArray<GPoint2> path;
    graph.FindPath(0, 0, 10, 0, free, path);
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{5, 40}, {10, 0}}));

    FakeCorridors nothing;
    graph.FindPath(0, 0, 10, 0, nothing, path);
    EXPECT_EQ(path.GetCount(), 0) << "no node seen from the start";
}

TEST(GraphSearchTest, EqualEstimatesTakeTheLaterInsertion)
{
    // Mirror images across the line from start to goal: equal f.
    GGraph graph;
    AddNode(graph, 5, 3);
    AddNode(graph, 5, -3);
    FakeCorridors free;
    free.Free(0, 0, 5, 3).Free(0, 0, 5, -3).Free(5, 3, 10, 0).Free(5, -3, 10, 0);
    GArray<GPoint2> path;
    graph.FindPath(0, 0, 10, 0, free, path);
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{5, -3}, {10, 0}}));
}

TEST(GraphSearchTest, ClosedNodesReopenOnlyWhenBetterByMoreThanATenth)
{
    // A (8, 0) is closed first with g = 8 and sees nothing but C; B (0, 5)
    // comes next and reaches A again over an edge of the case's cost. C
    // sees the goal and is taken last: the path shows whether A was
    // reopened with B as its parent.
    const struct
    {
        int32 thousandths;
        bool reopened;
    } cases[] = {
        {2900, false}, // 5 + 2.9 is 8 less exactly a tenth
        {2800, true},
    };
    for (const auto& c : cases)
    {
        GGraph graph;
        const int32 a = AddNode(graph, 8, 0);
        const int32 b = AddNode(graph, 0, 5);
        const int32 cNode = AddNode(graph, 16, 0);
        Edge(graph, a, cNode, 20000);
        Edge(graph, b, a, c.thousandths);
        FakeCorridors free;
        free.Free(0, 0, 8, 0).Free(0, 0, 0, 5).Free(16, 0, 20, 0);
        GArray<GPoint2> path;
        graph.FindPath(0, 0, 20, 0, free, path);
        const std::vector<std::pair<float, float>> expected =
            c.reopened ? std::vector<std::pair<float, float>>{{0, 5}, {8, 0}, {16, 0}, {20, 0}}
                       : std::vector<std::pair<float, float>>{{8, 0}, {16, 0}, {20, 0}};
        EXPECT_EQ(Points(path), expected) << c.thousandths;
    }
}

TEST(GraphSearchTest, RoutesAroundAWallOfObstacles)
{
    GObstacleBlocks obstacles;
    obstacles.Reset(128, 128);
    // A wall from z = 0 to z = 80 at x = 60..68.
    obstacles.Add(kBlockOwnerWorld, -1, kObstacleWater, Box(60, 0, 68, 80));

    GGraph graph;
    graph.Radius = 1;
    graph.Mask = kObstacleWater;
    const int32 left = AddNode(graph, 40, 90);
    const int32 right = AddNode(graph, 90, 90);
    const int32 trap = AddNode(graph, 50, 40);
    graph.AddEdgePair(left, right);
    graph.AddEdgePair(trap, left);
    GArray<GPoint2> path;
    graph.FindPath(30, 20, 100, 20, obstacles, path);
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{40, 90}, {90, 90}, {100, 20}}));

    // Another mask does not see the wall.
    graph.Mask = kObstacleDryLand;
    graph.FindPath(30, 20, 100, 20, obstacles, path);
    ASSERT_EQ(path.GetCount(), 2);
    EXPECT_EQ(path[1].x, 100);
}

namespace
{
// Ground with tile flags inside [0, limit) on both axes.
class FlatGround : public GIGraphGround
{
public:
    explicit FlatGround(float limit) : Limit(limit) {}
    bool TileHasAnyFlag(float x, float z) const override
    {
        return x >= 0 && z >= 0 && x < Limit && z < Limit;
    }
    // Closed tiles right of x = 16 below z = 16.
    bool IsAreaOnOpenTiles(float x, float z, float half) const override
    {
        return TileHasAnyFlag(x - half, z - half) && TileHasAnyFlag(x + half, z + half) &&
               !(x + half >= 16 && z - half < 16);
    }
    float Limit;
};
} // namespace

TEST(GraphBuildTest, ConvexCornersGetNodesOffsetByTheRadiusAndALittle)
{
    GObstacleBlocks obstacles;
    obstacles.Reset(64, 64);
    // An L: five convex corners and one reflex corner at (24, 24).
    GArray<GLineSection> l;
    const float corners[][2] = {{16, 16}, {40, 16}, {40, 24}, {24, 24}, {24, 40}, {16, 40}};
    for (int i = 0; i < 6; ++i)
        l.Add(GLineSection(corners[i][0], corners[i][1], corners[(i + 1) % 6][0], corners[(i + 1) % 6][1]));
    obstacles.Add(kBlockOwnerWorld, -1, kObstacleWater, l);
    // Ground only where the corner at (40, 24) stands: the others drop.
    GGraph graph;
    const float r = 1.0f + 0.005f;
    graph.Build(1.0f, kObstacleWater, obstacles, {}, FlatGround(0));
    EXPECT_EQ(graph.Nodes.GetCount(), 0);

    graph.Build(1.0f, kObstacleWater, obstacles, {}, FlatGround(64));
    std::vector<std::pair<float, float>> cornerNodes;
    for (const GGraphNode& node : graph.Nodes)
        if (node.X != std::floor(node.X / 16) * 16 + 8 || node.Z != std::floor(node.Z / 16) * 16 + 8)
            cornerNodes.push_back({node.X, node.Z});
    const std::vector<std::pair<float, float>> expected = {
        {40 + r, 16 - r}, {40 + r, 24 + r}, {24 + r, 40 + r}, {16 - r, 40 + r}, {16 - r, 16 - r}};
    ASSERT_EQ(cornerNodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(cornerNodes[i].first, expected[i].first, 1e-4) << i;
        EXPECT_NEAR(cornerNodes[i].second, expected[i].second, 1e-4) << i;
    }
    // Another mask sees no obstacle: cell nodes only, 4 x 4.
    graph.Build(1.0f, kObstacleDryLand, obstacles, {}, FlatGround(64));
    EXPECT_EQ(graph.Nodes.GetCount(), 16);
}

TEST(GraphBuildTest, NavigationPointsCellNodesAndTheEdgeLimit)
{
    GObstacleBlocks obstacles;
    obstacles.Reset(160, 32);
    obstacles.Add(kBlockOwnerWorld, -1, kObstacleWater, Box(100, 4, 110, 12));
    GArray<GVector2> points;
    points.Add(GVector2(4, 20));
    points.Add(GVector2(68, 20));      // 64.0 from the first: joined
    points.Add(GVector2(132.01f, 20)); // 64.01 from the second: not
    points.Add(GVector2(105, 8));      // inside the box: no node
    GGraph graph;
    // No ground: neither corners nor cells, the navigation points alone.
    graph.Build(0.5f, kObstacleWater, obstacles, points, FlatGround(0));
    ASSERT_EQ(graph.Nodes.GetCount(), 3);
    EXPECT_EQ(graph.Nodes[0].Weight, 0.5f);
    ASSERT_EQ(graph.Nodes[0].Edges.GetCount(), 1);
    EXPECT_EQ(graph.Nodes[0].Edges[0], 1u | (32000u << 16)) << "half weight: half cost";
    EXPECT_EQ(graph.Nodes[1].Edges.GetCount(), 1);
    EXPECT_EQ(graph.Nodes[2].Edges.GetCount(), 0);

    // With ground, every cell without a node gets one at its centre unless
    // the box is in the way; edge lists stay in ascending target order.
    graph.Build(0.5f, kObstacleWater, obstacles, points, FlatGround(1000));
    int cellNodes = 0;
    for (const GGraphNode& node : graph.Nodes)
    {
        cellNodes += node.Weight == 1.0f && node.X == std::floor(node.X / 16) * 16 + 8;
        for (int e = 1; e < node.Edges.GetCount(); ++e)
            EXPECT_LT(GraphEdgeTarget(node.Edges[e - 1]), GraphEdgeTarget(node.Edges[e]));
    }
    // 10 x 2 cells, three hold navigation points, the box covers (6, 0).
    EXPECT_EQ(cellNodes, 20 - 3 - 1);
}

TEST(GraphCopyTest, StoredGraphsFitTheirMaskOrTheMaskWithClosedTiles)
{
    GGraph m8, m9;
    m8.Radius = m9.Radius = 1.0f;
    m8.Mask = 8;
    m9.Mask = 9;
    GArray<GGraph*> both, only9;
    both.Add(&m9);
    both.Add(&m8);
    only9.Add(&m9);
    const struct
    {
        const GArray<GGraph*>* stored;
        uint16 mask;
        float radius;
        int32 index;
    } cases[] = {
        {&both, 9, 1.0f, 0},        {&both, 8, 1.0f, 1},       {&only9, 8, 1.0f, -1},
        {&only9, 9, 1.0000005f, 0}, {&only9, 9, 1.00001f, -1}, {&both, 0x19, 1.0f, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindStoredSearchGraph(*c.stored, c.mask, c.radius), c.index) << c.mask << " " << c.radius;
    EXPECT_EQ(FindStoredSearchGraph(only9, 9 | 1, 1.0f), 0);
    // Mask 8 stored alone answers mask 9 too.
    GArray<GGraph*> only8;
    only8.Add(&m8);
    EXPECT_EQ(FindStoredSearchGraph(only8, 9, 1.0f), 0);
}

TEST(GraphCopyTest, AddingClosedTilesDropsNodesAndEdgesOnThem)
{
    GGraph stored;
    stored.Radius = 1.0f;
    stored.Mask = kObstacleWater;
    AddNode(stored, 8, 8);
    AddNode(stored, 24, 8); // on closed tiles
    AddNode(stored, 8, 24);
    AddNode(stored, 24, 24);
    stored.AddEdgePair(1, 0);
    stored.AddEdgePair(2, 0);
    stored.AddEdgePair(3, 0);
    stored.AddEdgePair(3, 1);
    stored.AddEdgePair(3, 2);
    GObstacleBlocks obstacles;
    obstacles.Reset(64, 64);
    obstacles.Add(kBlockOwnerWorld, -1, kObstacleClosedTile, Box(14, 14, 18, 18)); // on the diagonal 0-3
    obstacles.Add(kBlockOwnerWorld, -1, kObstacleWater, Box(6, 14, 10, 18));       // on 0-2: not tested again

    GGraph same;
    same.CopyStored(stored, 1.0f, kObstacleWater, obstacles, FlatGround(64));
    ASSERT_EQ(same.Nodes.GetCount(), 4);
    EXPECT_EQ(same.Nodes[3].Edges.GetCount(), 3);

    GGraph filtered;
    filtered.CopyStored(stored, 1.0f, kObstacleWater | kObstacleClosedTile, obstacles, FlatGround(64));
    EXPECT_EQ(filtered.Mask, kObstacleWater | kObstacleClosedTile);
    ASSERT_EQ(filtered.Nodes.GetCount(), 3);
    EXPECT_EQ(filtered.Nodes[2].X, 24);
    EXPECT_EQ(filtered.Nodes[2].Z, 24);
    const uint32 side = 16000u << 16;
    ASSERT_EQ(filtered.Nodes[0].Edges.GetCount(), 1);
    EXPECT_EQ(filtered.Nodes[0].Edges[0], side | 1u);
    ASSERT_EQ(filtered.Nodes[1].Edges.GetCount(), 2);
    EXPECT_EQ(filtered.Nodes[1].Edges[0], side | 0u);
    EXPECT_EQ(filtered.Nodes[1].Edges[1], side | 2u);
    ASSERT_EQ(filtered.Nodes[2].Edges.GetCount(), 1);
    EXPECT_EQ(filtered.Nodes[2].Edges[0], side | 1u);
}

namespace
{
// The nodes in a circle by the test of every node.
std::vector<int32> NodesInCircleByWalk(const GGraph& graph, float x, float z, float radius)
{
    std::vector<int32> found;
    for (int32 i = 0; i < graph.Nodes.GetCount(); ++i)
    {
        const float dx = graph.Nodes[i].X - x, dz = graph.Nodes[i].Z - z;
        if (!(dx * dx + dz * dz > radius * radius))
            found.push_back(i);
    }
    return found;
}

std::vector<int32> NodesInCircle(GGraph& graph, float x, float z, float radius)
{
    GArray<int32> out;
    out.Add(-7); // whatever the list held goes
    graph.CollectNodesInCircle(x, z, radius, out);
    return std::vector<int32>(out.begin(), out.end());
}
} // namespace

TEST(GraphNodesInCircleTest, BucketsGiveTheListOfTheWalkOverEveryNode)
{
    GGraph graph;
    // A lattice 7 apart over 300 x 200, numbered column by column from the
    // far side so that index order is not bucket order; nodes on bucket
    // borders, beside each other, and ones the buckets cannot hold.
    for (int32 column = 42; column >= 0; --column)
        for (int32 row = 0; row <= 28; ++row)
            AddNode(graph, float(column) * 7.0f + 0.5f, float(row) * 7.0f + 0.25f);
    AddNode(graph, 16.0f, 32.0f);
    AddNode(graph, 16.0f, 32.0f);
    AddNode(graph, 100.0f, 100.0f);
    AddNode(graph, NAN, 50.0f);
    AddNode(graph, 60.0f, INFINITY);
    AddNode(graph, -INFINITY, -INFINITY);
    AddNode(graph, 5.0e6f, 40.0f);
    AddNode(graph, -3.0e7f, -2.0e7f);
    const struct
    {
        float X, Z, Radius;
    } circles[] = {
        {150.0f, 100.0f, 40.0f},     // inside
        {100.0f, 90.0f, 10.0f},      // a node exactly on the circle
        {16.0f, 32.0f, 0.0f},        // a point on two equal nodes
        {0.0f, 0.0f, 25.0f},         // the lattice's corner
        {300.5f, 196.25f, 16.0f},    // the far corner
        {-60.0f, -60.0f, 30.0f},     // beside the lattice: empty
        {-60.0f, -60.0f, 100.0f},    // from outside into it
        {900.0f, 40.0f, 50.0f},      // far beyond it: empty
        {150.0f, 100.0f, -33.0f},    // a negative radius counts as its size
        {150.0f, 100.0f, 2000.0f},   // every lattice node
        {5.0e6f, 40.0f, 1.0f},       // the far node alone
        {150.0f, 100.0f, 3.0e7f},    // beyond the buckets' reach
        {-2.5e6f, 0.0f, 10.0f},      // a centre beyond the buckets' reach
        {NAN, 100.0f, 10.0f},        // not a number: every node passes
        {150.0f, 100.0f, NAN},
        {150.0f, 100.0f, INFINITY},
        {INFINITY, 100.0f, 10.0f},
    };
    for (const auto& c : circles)
    {
        SCOPED_TRACE(testing::Message() << "circle (" << c.X << ", " << c.Z << ") radius " << c.Radius);
        const std::vector<int32> walked = NodesInCircleByWalk(graph, c.X, c.Z, c.Radius);
        EXPECT_EQ(NodesInCircle(graph, c.X, c.Z, c.Radius), walked);
    }
    // The table reaches the cases it names. The node that is not a number
    // is in every circle.
    const int32 notANumber = 43 * 29 + 3, onTheCircle = 43 * 29 + 2, far = 43 * 29 + 6;
    EXPECT_EQ(NodesInCircleByWalk(graph, -60.0f, -60.0f, 30.0f), std::vector<int32>{notANumber});
    const std::vector<int32> touching = NodesInCircleByWalk(graph, 100.0f, 90.0f, 10.0f);
    EXPECT_NE(std::find(touching.begin(), touching.end(), onTheCircle), touching.end());
    EXPECT_EQ(NodesInCircleByWalk(graph, 5.0e6f, 40.0f, 1.0f), (std::vector<int32>{notANumber, far}));
    EXPECT_EQ(int32(NodesInCircleByWalk(graph, NAN, 100.0f, 10.0f).size()), graph.Nodes.GetCount());
}

TEST(GraphNodesInCircleTest, NodesAddedOrReadAfterAQuestionAreFound)
{
    GGraph graph;
    AddNode(graph, 10.0f, 10.0f);
    AddNode(graph, 200.0f, 10.0f);
    EXPECT_EQ(NodesInCircle(graph, 200.0f, 12.0f, 5.0f), std::vector<int32>{1});
    // A node more: the buckets are filed again.
    AddNode(graph, 201.0f, 13.0f);
    EXPECT_EQ(NodesInCircle(graph, 200.0f, 12.0f, 5.0f), (std::vector<int32>{1, 2}));
    // The same count of nodes elsewhere, read into the same graph.
    GGraph moved;
    AddNode(moved, 200.0f, 12.0f);
    AddNode(moved, 10.0f, 10.0f);
    AddNode(moved, 11.0f, 11.0f);
    GraphChunk chunk([&](GStream& s) { moved.Write(s); });
    graph.Read(chunk.Stream);
    EXPECT_EQ(NodesInCircle(graph, 200.0f, 12.0f, 5.0f), std::vector<int32>{0});
    EXPECT_EQ(NodesInCircle(graph, 10.0f, 10.0f, 2.0f), (std::vector<int32>{1, 2}));
}
