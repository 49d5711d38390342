/*
 * Tests how pending world changes are carried into live search graphs. Each update test puts
 * graphs in the world's SearchGraphs2, queues an invalidated circle, sets the update flags and
 * then runs UpdateSearchGraph against the fixture's own obstacle blocks. A graph's mask, compared
 * with those flags, decides whether it gains edges, is dropped from the list or stays as it was.
 * The flags read zero after an update, so a further one needs them set again.
 */
#include <gtest/gtest.h>

#include "../WorldTestSupport.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"

namespace
{
class GraphUpdateTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        WorldWithMap(64, 64);
        Obstacles.Reset(64, 64);
    }
    void TearDown() override
    {
        // The list holds bare pointers from LiveGraph, so the graphs are destroyed before Clear
        // drops them, and both happen while the base fixture's world is still up.
        for (GGraph* graph : World().SearchGraphs2)
            DestroySearchGraph(graph);
        World().SearchGraphs2.Clear();
        WorldTest::TearDown();
    }
    // A live graph with nodes at (10, 30) and (30, 30) and (50, 30), the
    // first two kept apart by a box that is then removed.
    GGraph& LiveGraph(uint16 mask)
    {
        GGraph* graph = new GGraph();
        World().SearchGraphs2.Add(graph);
        graph->Radius = 1.0f;
        graph->Mask = mask;
        for (float x : {10.0f, 30.0f, 50.0f})
        {
            const int32 node = graph->Nodes.AddEmpty();
            graph->Nodes[node].X = x;
            graph->Nodes[node].Z = 30;
        }
        // Gives nodes 1 and 2 an edge before any update, so a test can see whether new edges are
        // appended and old ones left single.
        graph->AddEdgePair(2, 1);
        return *graph;
    }
    // The box spans x 18 to 22 and z 26 to 34, across the straight line z = 30 between nodes 0 and
    // 1.
    int32 AddBox()
    {
        GArray<GLineSection> box;
        box.Add(GLineSection(18, 26, 22, 26));
        box.Add(GLineSection(22, 26, 22, 34));
        box.Add(GLineSection(22, 34, 18, 34));
        box.Add(GLineSection(18, 34, 18, 26));
        return Obstacles.Add(kBlockOwnerUnit, 4, 32, box);
    }
    GObstacleBlocks Obstacles;
};
} // namespace

TEST_F(GraphUpdateTest, TheSameCircleIsQueuedOnce)
{
    World().AddInvalidatedCircle(32, 20, 30, 4);
    World().AddInvalidatedCircle(32, 20, 30, 4);
    World().AddInvalidatedCircle(64, 20, 30, 4);
    // Only the radius differs from the first circle, and that is enough for a separate entry.
    World().AddInvalidatedCircle(32, 20, 30, 4.5f);
    EXPECT_EQ(World().GetInvalidatedCircles().GetCount(), 3);
}

TEST_F(GraphUpdateTest, RemovedObstaclesFreeEdgesInGraphsSharingTheirBits)
{
    GGraph& sharing = LiveGraph(32 | 8);
    GGraph& other = LiveGraph(8);
    const int32 box = AddBox();
    Obstacles.Remove(box);
    // The circle reaches 2 x 16 = 32 units: nodes 0, 1 and 2.
    World().AddInvalidatedCircle(32, 20, 30, 16);
    World().SetUpdateFlags(32 | 64);
    UpdateSearchGraph(World(), Obstacles, true);
    EXPECT_EQ(World().GetUpdateFlags(), 0);
    ASSERT_EQ(sharing.Nodes[0].Edges.GetCount(), 2);
    // New edges are appended after the old ones.
    EXPECT_EQ(GraphEdgeTarget(sharing.Nodes[1].Edges[0]), 2);
    EXPECT_EQ(GraphEdgeTarget(sharing.Nodes[1].Edges[1]), 0);
    EXPECT_EQ(sharing.Nodes[2].Edges.GetCount(), 2) << "the old edge is not doubled";
    EXPECT_EQ(other.Nodes[0].Edges.GetCount(), 0);

    // A box standing again does not take edges away.
    AddBox();
    World().SetUpdateFlags(32 | 64);
    UpdateSearchGraph(World(), Obstacles, true);
    EXPECT_EQ(sharing.Nodes[0].Edges.GetCount(), 2);
}

TEST_F(GraphUpdateTest, ClosedTileChangesDiscardGraphsWithoutRefresh)
{
    LiveGraph(1 | 8);
    GGraph& kept = LiveGraph(32);
    World().AddInvalidatedCircle(32, 20, 30, 10);
    // The circle's type is 32, but the flags are 65: they share bit 1 with the first graph's mask
    // and nothing with 32.
    World().SetUpdateFlags(1 | 64);
    UpdateSearchGraph(World(), Obstacles, true);
    ASSERT_EQ(World().SearchGraphs2.GetCount(), 1);
    EXPECT_EQ(World().SearchGraphs2[0], &kept);
    EXPECT_EQ(kept.Nodes[0].Edges.GetCount(), 0) << "no bit of its mask in the update";
}

TEST_F(GraphUpdateTest, NothingHappensWithoutAGameLogic)
{
    GGraph& graph = LiveGraph(0xFFFF);
    World().AddInvalidatedCircle(32, 20, 30, 10);
    // These flags include bit 1, which discards a graph in the test above; with the last argument
    // false the graph stays listed.
    World().SetUpdateFlags(0xFFF);
    UpdateSearchGraph(World(), Obstacles, false);
    EXPECT_EQ(World().GetUpdateFlags(), 0);
    ASSERT_EQ(World().SearchGraphs2.GetCount(), 1);
    EXPECT_EQ(graph.Nodes[0].Edges.GetCount(), 0);
}
