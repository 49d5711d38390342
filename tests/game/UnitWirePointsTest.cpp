// Wire points on the authored skirmish map: each pole makes its own once;
// the power line between the two transformer huts hangs from their masts'
// nodes when the map loads;
// a point on a tank's node follows the tank in the logic frame's wire step
// and counts in the state hash; a saved game keeps it on the tank, a map
// does not (the tank is no building); it goes with its wires when the tank
// leaves the world.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/roster/UnitWireOwners.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr const char* kNode = "man0_driver";

class UnitWirePointsTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        SetWireOwners(nullptr);
        AuthoredMapTest::TearDown();
    }
    GWires& Wires() { return World().GetMapEntities().Wires; }
    // The wires in their stored form, read back in the same form.
    void SaveAndLoadWires(bool savedGame)
    {
        GStreamBuffer stream;
        stream.BeginWriteChunk(GStream::MakeTag("WIR5"));
        GWireOps::SaveWires(Wires(), stream, savedGame);
        stream.EndWriteChunk();
        stream.Rewind();
        stream.BeginReadChunk();
        GWireOps::LoadWires(World(), stream, savedGame);
        stream.EndReadChunk();
    }
};

TEST_F(UnitWirePointsTest, APointOnATankFollowsItIsHashedSavedAndGoesWithIt)
{
    const auto units = UseAuthoredUnits();
    InstallUnitWireOwners();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    int32 soldier = -1, tank = -1;
    FindPlayersSoldierAndTank(world, soldier, tank);
    ASSERT_GE(tank, 0);
    GUnit& unit = *world.GetUnit(tank);
    ASSERT_FALSE(unit.ScriptID.IsEmpty());
    GIModel* model = unit.GetModel();
    ASSERT_NE(model, nullptr);
    const int32 node = model->FindNode(kNode);
    ASSERT_GE(node, 0);

    const int32 onTank = GWireOps::CreateNodeWirePoint(world, unit.ScriptID.CStr(), tank, -1, kNode);
    const GVector3 start = model->GetNodePosition(node);
    const int32 free = GWireOps::CreateWirePoint(world, GVector3(start.x + 8.0f, start.y, start.z));
    const int32 wire = GWireOps::CreateWire(world, onTank, free, 0.35f, 0.05f);
    EXPECT_EQ(Wires().Points[onTank].Position.x, start.x);
    const uint64 still = GWireOps::HashWires(world, 0);
    GWireOps::UpdateDWires(world);
    EXPECT_EQ(GWireOps::HashWires(world, 0), still);

    // The tank moves: its point follows at the next step, and the hash sees it.
    model->SetPosition(GVector3(unit.Pos.x + 3.0f, unit.Pos.y, unit.Pos.z));
    const GVector3 moved = model->GetNodePosition(node);
    ASSERT_NE(moved.x, start.x);
    EXPECT_EQ(Wires().Points[onTank].Position.x, start.x);
    GWireOps::UpdateDWires(world);
    EXPECT_EQ(Wires().Points[onTank].Position.x, moved.x);
    EXPECT_EQ(Wires().Points[onTank].Position.z, moved.z);
    const uint64 after = GWireOps::HashWires(world, 0);
    EXPECT_NE(after, still);

    // A saved game finds the tank again by its script id: nothing changes.
    SaveAndLoadWires(true);
    ASSERT_TRUE(Wires().Points.IsValidIndex(onTank));
    EXPECT_EQ(Wires().Points[onTank].Unit, tank);
    EXPECT_TRUE(Wires().Wires.IsValidIndex(wire));
    EXPECT_EQ(GWireOps::HashWires(world, 0), after);
    EXPECT_EQ(Log().find("Not a building!"), std::string::npos);

    // The tank leaves the world: its point and the wire go, the free point stays.
    world.RemoveUnit(tank);
    EXPECT_FALSE(Wires().Points.IsValidIndex(onTank));
    EXPECT_FALSE(Wires().Wires.IsValidIndex(wire));
    EXPECT_TRUE(Wires().Points.IsValidIndex(free));
}

// A map may hang wires on buildings only.
TEST_F(UnitWirePointsTest, AMapsPointOnATankIsDropped)
{
    const auto units = UseAuthoredUnits();
    InstallUnitWireOwners();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    int32 soldier = -1, tank = -1;
    FindPlayersSoldierAndTank(World(), soldier, tank);
    ASSERT_GE(tank, 0);
    GWireOps::CreateNodeWirePoint(World(), World().GetUnit(tank)->ScriptID.CStr(), tank, -1, kNode);
    SaveAndLoadWires(false);
    for (int32 i = Wires().Points.FindNextUsed(-1); i >= 0; i = Wires().Points.FindNextUsed(i))
        EXPECT_NE(Wires().Points[i].Unit, tank) << i;
    EXPECT_NE(Log().find("Not a building!"), std::string::npos);
}
} // namespace

// The poles' "wire1" and "wire2" (and no "wire3") make two points each,
// once: asking again adds none.
TEST_F(UnitWirePointsTest, APolesWireNodesMakeTwoPointsOnce)
{
    const auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GHeap<GWDoodad>& doodads = World().GetMapEntities().Doodads;
    int poles = 0;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
    {
        if (std::strstr(doodads[i].Name.CStr(), "pole.4dp") == nullptr)
            continue;
        ++poles;
        ASSERT_EQ(doodads[i].WirePoints.GetCount(), 2) << i;
        GWireOps::CreateDoodadWirePoints(World(), i);
        EXPECT_EQ(doodads[i].WirePoints.GetCount(), 2) << i;
        EXPECT_STREQ(Wires().Points[doodads[i].WirePoints[1]].NodeName.CStr(), "wire2");
    }
    EXPECT_EQ(poles, 3);
}

// The map's power line between the transformer huts: two wires, each from
// one hut's mast node to the same node of the other, built at load.
TEST_F(UnitWirePointsTest, TheTransformerHutsPowerLineHangsFromTheirMastsOnLoad)
{
    const auto units = UseAuthoredUnits();
    InstallUnitWireOwners();
    ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
    GWorld& world = World();
    std::vector<int32> huts;
    GHeap<GWUnit>& placed = world.GetPlacedBuildings();
    for (int32 i = placed.FindNextUsed(-1); i >= 0; i = placed.FindNextUsed(i))
        if (std::strstr(placed[i].Name.CStr(), "transformer.unit") != nullptr)
            huts.push_back(placed[i].UnitIdx);
    ASSERT_EQ(huts.size(), 2u);
    int lines = 0;
    for (int32 w = Wires().Wires.FindNextUsed(-1); w >= 0; w = Wires().Wires.FindNextUsed(w))
    {
        const GWWire& wire = Wires().Wires[w];
        const GWWirePoint& a = Wires().Points[wire.PointA];
        const GWWirePoint& b = Wires().Points[wire.PointB];
        if (a.Unit < 0)
            continue;
        ++lines;
        EXPECT_EQ(a.Unit, huts[0]) << w;
        EXPECT_EQ(b.Unit, huts[1]) << w;
        EXPECT_STREQ(a.NodeName.CStr(), b.NodeName.CStr()) << w;
        // Each end sits on its hut's node, high over the ground.
        for (const GWWirePoint* end : {&a, &b})
        {
            GIModel* model = world.GetUnit(end->Unit)->GetModel();
            ASSERT_NE(model, nullptr);
            ASSERT_GE(end->Node, 0);
            const GVector3 node = model->GetNodePosition(end->Node);
            EXPECT_EQ(end->Position.x, node.x) << w;
            EXPECT_EQ(end->Position.z, node.z) << w;
            EXPECT_GT(end->Position.y, world.GetGroundHeight(node.x, node.z) + 5.0f) << w;
        }
        EXPECT_NEAR(b.Position.z - a.Position.z, 20.0f, 0.01f) << w;
        if (GetWorldScene() != nullptr)
        {
            EXPECT_GE(wire.SceneWire, 0) << w;
        }
    }
    EXPECT_EQ(lines, 2);
    // The huts know their points (the map's, so they made none of their own).
    for (int32 hut : huts)
    {
        const auto* building = dynamic_cast<GBuildingUnit*>(world.GetUnit(hut));
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(building->WirePoints.GetCount(), 2) << hut;
    }
    EXPECT_EQ(Log().find("UnitIdx < 0"), std::string::npos);
}
