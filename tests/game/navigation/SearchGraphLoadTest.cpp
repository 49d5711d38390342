/*
 * Loads small maps that carry a search graph section and checks what arrives in the world's stored
 * graphs. WithGraph puts a test's payload behind a minimal terrain chunk, and Load runs it through
 * the section readers installed in SetUp. One test writes the bytes by hand, one damages an edge,
 * and one takes the payload from MakeSearchGraphSection, so reader and writer are held to the same
 * layout.
 */
#include <gtest/gtest.h>

#include "../MapTestSupport.h"
#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/world/map/MapDescription.h"
#include "game/world/base/MapLoading.h"

namespace
{
class SearchGraphLoadTest : public MapLoadTest
{
protected:
    void SetUp() override
    {
        MapLoadTest::SetUp();
        InstallNavigationMapReaders();
    }
    void TearDown() override
    {
        // The reader is registered through a free function rather than on the world, so it is
        // taken out again here instead of being left for later tests.
        SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
        // Needs World(), so it runs before the base class tears down.
        ReleaseGraphs();
        MapLoadTest::TearDown();
    }
    void ReleaseGraphs()
    {
        for (GGraph* graph : World().SearchGraphs)
            DestroySearchGraph(graph);
        World().SearchGraphs.Clear();
    }
    static MapBytes WithGraph(const std::function<void(MapBytes&)>& payload)
    {
        return MapBytes::Map(
            [&](MapBytes& b)
            {
                b.Chunk("TERR",
                        [](MapBytes& t)
                        {
                            t.Tag("v100");
                            t.HeightMap(16, 16);
                        });
                b.Chunk("GRPH", payload);
            });
    }
};
} // namespace

TEST_F(SearchGraphLoadTest, TheMapsGraphsBecomeTheStoredGraphs)
{
    MapBytes bytes = WithGraph(
        [](MapBytes& c)
        {
            // The payload is a graph count, then for each graph the radius, the mask byte, a zero
            // byte and the node count. Each node has x, z, its edge count, the edges and a weight.
            // The low 16 bits of an edge are the target node, so the two nodes here point at each
            // other.
            c.U32(2);
            for (float radius : {0.5f, 2.0f})
            {
                c.F32(radius).Byte(9).Byte(0).U32(2);
                c.F32(4).F32(4).U32(1).U32(1u | (8000u << 16)).F32(1);
                c.F32(12).F32(4).U32(1).U32(0u | (8000u << 16)).F32(0.5f);
            }
        });
    ASSERT_TRUE(Load(bytes)) << Log();
    EXPECT_FALSE(LogHas("No Search Graph in map!"));
    const GArray<GGraph*>& graphs = World().GetStoredSearchGraphs();
    ASSERT_EQ(graphs.GetCount(), 2);
    EXPECT_EQ(graphs[1]->Radius, 2.0f);
    EXPECT_EQ(graphs[1]->Mask, 9);
    ASSERT_EQ(graphs[1]->Nodes.GetCount(), 2);
    EXPECT_EQ(graphs[1]->Nodes[1].Weight, 0.5f);
    EXPECT_EQ(GraphEdgeTarget(graphs[1]->Nodes[1].Edges[0]), 0);
}

TEST_F(SearchGraphLoadTest, ADamagedGraphFailsTheLoadWithItsReason)
{
    // An edge naming node 3 of a two-node graph.
    MapBytes bytes = WithGraph(
        [](MapBytes& c)
        {
            // The two nodes are 0 and 1, so the 3 in the low half of the edge is out of range. The
            // rest follows the layout of a good graph.
            c.U32(1).F32(1).Byte(1).Byte(0).U32(2);
            c.F32(4).F32(4).U32(1).U32(3u | (8000u << 16)).F32(1);
            c.F32(12).F32(4).U32(0).F32(1);
        });
    EXPECT_FALSE(Load(bytes));
    EXPECT_TRUE(LogHas("Error loading status stream: Search graph edge to a missing node")) << Log();
}

TEST_F(SearchGraphLoadTest, TheWritersSectionLoadsBack)
{
    GGraph graph;
    graph.Radius = 1.5f;
    graph.Mask = 8;
    for (float x : {8.0f, 40.0f})
    {
        // Nodes are reached by index after each AddEmpty, as growing the array may move them.
        const int32 node = graph.Nodes.AddEmpty();
        graph.Nodes[node].X = x;
        graph.Nodes[node].Z = 8;
    }
    graph.AddEdgePair(1, 0);
    GArray<GGraph*> graphs;
    // The array only borrows this local graph, so it must not go through DestroySearchGraph.
    graphs.Add(&graph);
    const GMapSection section = MakeSearchGraphSection(graphs);
    EXPECT_EQ(section.Tag, GStream::MakeTag("GRPH"));
    EXPECT_FALSE(section.InEntities);
    // The payload goes in as it is, because WithGraph adds the chunk header around it.
    MapBytes bytes = WithGraph([&](MapBytes& c)
                               { c.Buffer().Write(section.Payload.GetData(), section.Payload.GetCount()); });
    ASSERT_TRUE(Load(bytes)) << Log();
    ASSERT_EQ(World().GetStoredSearchGraphs().GetCount(), 1);
    const GGraph& stored = *World().GetStoredSearchGraphs()[0];
    EXPECT_EQ(stored.Radius, 1.5f);
    ASSERT_EQ(stored.Nodes.GetCount(), 2);
    // Compares the whole packed edge, not just its target.
    EXPECT_EQ(stored.Nodes[0].Edges[0], graph.Nodes[0].Edges[0]);
}
