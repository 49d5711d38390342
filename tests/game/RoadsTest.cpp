// Roads and junctions of a loaded map.
#include <gtest/gtest.h>

#include <functional>

#include "MapEntitiesTestSupport.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/RoadUpdates.h"

// --- Roads -----------------------------------------------------------------------------

class RoadsTest : public MapEntitiesTest
{
protected:
    // Nodes of a road at the points, owned by road `road`.
    GMapRoad& AddRoad(std::initializer_list<GVector2> points, const char* material = "roads/asphalt")
    {
        GMapRoads& roads = Roads;
        // Taken before the slot is added, so it is the index the new road will get; taken
        // afterwards it would be one too high and the nodes would name the wrong owner.
        const int32 road = roads.Roads.GetCount();
        GMapRoad& r = roads.Roads[roads.Roads.AddEmpty()];
        r.Name = material;
        for (const GVector2& p : points)
        {
            GMapRoadNode node;
            node.Type = kRoadNodeOfRoad;
            node.Owner = road;
            node.X = p.x;
            node.Z = p.y;
            // The count is the index the node gets on the next line, so these two lines must keep
            // their order. Nodes are numbered across roads: roads of three and two nodes hold 0 to
            // 2 and 3 to 4, and a node added after them is 5.
            r.Nodes.Add(roads.Nodes.GetCount());
            roads.Nodes.Add(node);
        }
        return r;
    }
    // Writes Roads into a new section of the description and loads that, so nodes, flags and
    // junctions must be complete before the call. Each call adds another section; a test that
    // loads repeatedly clears the sections in between.
    bool LoadRoads()
    {
        Description.Map.Sections.Add(GMapEntitySections::WriteRoads(Roads));
        return LoadDescription();
    }
    GMapEntities& Entities() { return World().GetMapEntities(); }

    // The map's side of the data, to be filled before LoadRoads. What came of it in the world is
    // read through Entities().
    GMapRoads Roads;
};

TEST_F(RoadsTest, TwoNodesTenApartGiveOneSamplePerUnitAndAnEndSample)
{
    GHeap<GWRoadNode> nodes;
    for (float x : {5.0f, 15.0f, 15.3f})
    {
        const int32 i = nodes.Add();
        nodes[i].X = x;
        nodes[i].Z = 20.0f;
    }
    GArray<int32> first;
    first.Add(0);
    first.Add(1);
    ComputeRoadTangents(nodes, first);
    GArray<GWRoadTessNode> samples;
    TessellateRoad(nodes, first, samples);
    // Ten units from x 5 to x 15 give samples at 5 to 14, plus one for the end node.
    ASSERT_EQ(samples.GetCount(), 11);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_NEAR(samples[k].X, 5.0f + float(k), 1e-4f);
        EXPECT_NEAR(samples[k].Z, 20.0f, 1e-5f);
        EXPECT_NEAR(samples[k].Distance, float(k), 1e-4f);
        EXPECT_NEAR(samples[k].TangentX, 1.0f, 1e-5f);
    }
    // Compared exactly, as the end sample must sit on the node itself. Its distance is 0, not 10.
    EXPECT_EQ(samples[10].X, 15.0f);
    EXPECT_EQ(samples[10].Distance, 0.0f);

    // A segment shorter than half a unit still gives one sample.
    GArray<int32> shortRoad;
    shortRoad.Add(1);
    shortRoad.Add(2);
    ComputeRoadTangents(nodes, shortRoad);
    TessellateRoad(nodes, shortRoad, samples);
    // The array still held eleven samples, so a count of 2 also shows that TessellateRoad replaces
    // its output; appending would give 13.
    EXPECT_EQ(samples.GetCount(), 2);
}

TEST_F(RoadsTest, TangentsOfCollinearCoincidentAndFixedNodes)
{
    GHeap<GWRoadNode> nodes;
    GArray<int32> line, same;
    for (GVector2 p : {GVector2(0, 0), GVector2(3, 4), GVector2(9, 12)})
    {
        const int32 i = nodes.Add();
        nodes[i].X = p.x;
        nodes[i].Z = p.y;
        line.Add(i);
    }
    // The segments are 5 and 10 long but point the same way, so each node, ends included, gets the
    // unit vector (3, 4) / 5 = (0.6, 0.8).
    ComputeRoadTangents(nodes, line);
    for (int32 i : line)
    {
        EXPECT_NEAR(nodes[i].TangentX, 0.6f, 1e-5f);
        EXPECT_NEAR(nodes[i].TangentZ, 0.8f, 1e-5f);
    }
    for (int k = 0; k < 2; ++k)
    {
        const int32 i = nodes.Add();
        nodes[i].X = nodes[i].Z = 7.0f;
        // A tangent other than the fallback, so that the check for (0, 1) below fails if the old
        // value is simply left in place.
        nodes[i].TangentX = 1.0f;
        same.Add(i);
    }
    // A fixed node keeps its tangent; the other falls back to (0, 1).
    nodes[same[1]].Flags = 1;
    nodes[same[1]].Angle = 0.5f;
    nodes[same[1]].Refresh();
    ComputeRoadTangents(nodes, same);
    EXPECT_EQ(nodes[same[0]].TangentX, 0.0f);
    EXPECT_EQ(nodes[same[0]].TangentZ, 1.0f);
    EXPECT_NEAR(nodes[same[1]].Angle, 0.5f, 1e-6f);
    EXPECT_TRUE(LogHas("Invalid tangent!"));
}

TEST_F(RoadsTest, VariantsAreLoadedUntilTheFirstGap)
{
    World();
    GArray<GRoadVariant> variants;
    int32 variant = -1;
    ASSERT_TRUE(LoadRoadVariants("roads/asphalt", false, true, variants, variant));
    EXPECT_EQ(variants.GetCount(), 2);
    // Either index is accepted, since the test does not depend on which of the two variants is
    // picked.
    EXPECT_TRUE(variant == 0 || variant == 1);
    for (const GRoadVariant& v : variants)
        EXPECT_NE(v.Material, 0u);
    ReleaseRoadVariants(variants);
    // A failed load must also leave the list empty, not just return false.
    EXPECT_FALSE(LoadRoadVariants("roads/nothing", false, true, variants, variant));
    EXPECT_TRUE(variants.IsEmpty());
}

TEST_F(RoadsTest, RoadsAndJunctionsReachTheTerrainAndEndsFollowTheirConnection)
{
    AddRoad({GVector2(10, 32), GVector2(20, 32), GVector2(28, 32)});
    AddRoad({GVector2(36, 32), GVector2(50, 32)});
    // The junction at (32, 32) joins the first road's last node and the
    // second road's first node.
    GMapRoadNode centre;
    centre.Type = kRoadNodeJunctionCentre;
    centre.Owner = 0;
    centre.X = centre.Z = 32.0f;
    centre.Angle = 0.0f;
    Roads.Nodes.Add(centre);
    GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
    // The two roads took nodes 0 to 4, so the centre added after them is node 5.
    junction.CentreNode = 5;
    junction.Name = "roads/crossing";
    // The offsets are relative to the centre: 32 - 4 = 28 is where node 2 stands, and 32 + 4 = 36
    // is where node 3 stands. The last number names the attached road node.
    GMapJunctionConnection west{5, -4.0f, 0.0f, -1.5707964f, false, 2};
    GMapJunctionConnection east{5, 4.0f, 0.0f, 1.5707964f, false, 3};
    junction.Connections.Add(west);
    junction.Connections.Add(east);
    // Bit 1 marks a fixed tangent, set here on the two road ends that the junction holds.
    Roads.Nodes[2].Flags = Roads.Nodes[3].Flags = 1;
    ASSERT_TRUE(LoadRoads());
    World().Initialize();

    GMapEntities& e = Entities();
    ASSERT_EQ(e.Roads.GetUsedCount(), 2);
    ASSERT_EQ(e.Junctions.GetUsedCount(), 1);
    const GWRoadNode& lastOfFirst = e.RoadNodes[2];
    EXPECT_NEAR(lastOfFirst.X, 28.0f, 1e-5f);
    // The last node of a road takes the connection's angle turned by pi.
    EXPECT_NEAR(lastOfFirst.Angle, -1.5707964f + 3.14159265f, 1e-5f);
    // A road's first node takes the angle unturned. Both ends thus come to about 1.5708, as the
    // two roads run the same way through the junction.
    EXPECT_NEAR(e.RoadNodes[3].Angle, 1.5707964f, 1e-5f);
    EXPECT_EQ(lastOfFirst.EndByte, 1);
    GTerrain* terrain = World().GetTerrain();
    ASSERT_NE(terrain, nullptr);
    for (int r = 0; r < 2; ++r)
    {
        ASSERT_GE(e.Roads[r].TerrainRoad, 0);
        EXPECT_NE(terrain->GetRoad(e.Roads[r].TerrainRoad), nullptr);
        EXPECT_FALSE(e.Roads[r].Tessellation.IsEmpty());
    }
    ASSERT_GE(e.Junctions[0].TerrainJunction, 0);
    EXPECT_NE(terrain->GetRoadJunction(e.Junctions[0].TerrainJunction), nullptr);
}

TEST_F(RoadsTest, RemovingNodesRepairsRoadsAndJunctions)
{
    AddRoad({GVector2(10, 10), GVector2(20, 10), GVector2(30, 10)});
    AddRoad({GVector2(40, 40), GVector2(50, 40)});
    GMapRoadNode centre;
    centre.Type = kRoadNodeJunctionCentre;
    centre.Owner = 0;
    centre.X = 45.0f;
    centre.Z = 50.0f;
    Roads.Nodes.Add(centre);
    GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
    junction.CentreNode = 5;
    junction.Name = "roads/crossing";
    junction.Connections.Add(GMapJunctionConnection{5, 0.0f, -5.0f, 0.0f, false, 4});
    Roads.Nodes[4].Flags = 1;
    ASSERT_TRUE(LoadRoads());
    World().Initialize();
    GMapEntities& e = Entities();

    // One node of a longer road: the road is rebuilt from the others.
    World().RemoveRoadNode(1);
    ASSERT_TRUE(e.Roads.IsValidIndex(0));
    EXPECT_EQ(e.Roads[0].Nodes.GetCount(), 2);
    // From x 10 to x 30 there are 20 samples and the end one. With the middle node it was 10 + 10
    // + 1, the same number, so it is the node count that proves the removal.
    EXPECT_EQ(e.Roads[0].Tessellation.GetCount(), 21);
    // The junction's centre: the junction goes, the attached end loses its
    // fixed tangent.
    const int32 terrainJunction = e.Junctions[0].TerrainJunction;
    World().RemoveRoadNode(5);
    EXPECT_EQ(e.Junctions.GetUsedCount(), 0);
    EXPECT_EQ(World().GetTerrain()->GetRoadJunction(terrainJunction), nullptr);
    // Node 4 itself stays in its road; only the fixed bit goes.
    EXPECT_EQ(e.RoadNodes[4].Flags & 1, 0);
    // The last nodes of a road: the road goes with them.
    World().RemoveRoadNode(0);
    World().RemoveRoadNode(2);
    EXPECT_FALSE(e.Roads.IsValidIndex(0));
    // Nothing for -1, a free slot or an index past the heap.
    for (int32 index : {-1, 0, 1000})
        World().RemoveRoadNode(index);
    EXPECT_EQ(e.Roads.GetUsedCount(), 1);
    // Of six nodes, 1, 5, 0 and 2 were removed, which leaves 3 and 4 of the second road.
    EXPECT_EQ(e.RoadNodes.GetUsedCount(), 2);
}

TEST_F(RoadsTest, MissingMaterialDropsTheRoadWithAWarning)
{
    AddRoad({GVector2(10, 10), GVector2(20, 10)}, "roads/nothing");
    AddRoad({GVector2(10, 30), GVector2(20, 30)});
    ASSERT_TRUE(LoadRoads());
    // Variant files are numbered from 1, so the first one missing means there is no material at
    // all.
    EXPECT_TRUE(LogHas("Road 0 dropped: its material \"roads/nothing_1.mat\" is missing"));
    EXPECT_FALSE(Entities().Roads.IsValidIndex(0));
    // The surviving road keeps index 1 instead of moving into the free slot, and the dropped
    // road's two nodes are gone with it.
    EXPECT_TRUE(Entities().Roads.IsValidIndex(1));
    EXPECT_EQ(Entities().RoadNodes.GetUsedCount(), 2);
}

TEST_F(RoadsTest, IndicesNamingNoNodeOfTheirKindAreLoadErrors)
{
    const struct
    {
        const char* What;
        // Applied to a sound road with nodes 0 and 1, so each case has a single thing wrong: an
        // index beyond the nodes, a node listed again, or a road's node used as a centre.
        std::function<void(GMapRoads&)> Damage;
        const char* Message;
    } cases[] = {
        {"free node", [](GMapRoads& r) { r.Roads[0].Nodes.Add(77); }, "names road node 77"},
        {"listed twice", [](GMapRoads& r) { r.Roads[0].Nodes.Add(0); }, "which is not its own"},
        {"bad centre",
         [](GMapRoads& r) {
             GMapJunction& j = r.Junctions[r.Junctions.AddEmpty()];
             j.Name = "roads/crossing";
             j.CentreNode = 0;
         },
         "which is not its own"},
    };
    for (const auto& c : cases)
    {
        Roads = GMapRoads();
        // Without this the damaged section of the case before would be loaded again along with the
        // new one.
        Description.Map.Sections.Clear();
        AddRoad({GVector2(10, 10), GVector2(20, 10)});
        c.Damage(Roads);
        EXPECT_FALSE(LoadRoads()) << c.What;
        EXPECT_TRUE(LogHas(c.Message)) << c.What;
    }
}


TEST_F(RoadsTest, TouchingConnectionsOfTwoJunctionsAreMarked)
{
    // Two junctions 8 apart whose facing connections meet half-way; their
    // other connections touch nothing.
    for (int j = 0; j < 2; ++j)
    {
        GMapRoadNode centre;
        centre.Type = kRoadNodeJunctionCentre;
        centre.Owner = j;
        centre.X = 20.0f + 8.0f * float(j);
        centre.Z = 20.0f;
        Roads.Nodes.Add(centre);
        GMapJunction& junction = Roads.Junctions[Roads.Junctions.AddEmpty()];
        junction.CentreNode = j;
        junction.Name = "roads/crossing";
        // The centres stand at x 20 and 28, so 20 + 4 and 28 - 4 both give 24 and the first
        // connections meet at (24, 20). The second ones lie at (20, 24) and (28, 24), 8 apart.
        const float toward = j == 0 ? 4.0f : -4.0f;
        // The -1 means that no road node is attached; contact is judged between the connections
        // themselves.
        junction.Connections.Add(GMapJunctionConnection{j, toward, 0.0f, 0.0f, false, -1});
        junction.Connections.Add(GMapJunctionConnection{j, 0.0f, 4.0f, 0.0f, false, -1});
    }
    ASSERT_TRUE(LoadRoads());
    // Read straight after loading, without Initialize, so the contact marks must already be set by
    // the load.
    const GHeap<GWRoadJunction>& junctions = Entities().Junctions;
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_TRUE(junctions[j].Connections[0].Contact) << j;
        EXPECT_FALSE(junctions[j].Connections[1].Contact) << j;
    }
}
