// A sector switched off hides what stands on it at the next sector step and
// switched on shows it again: doodad models, buildings (hidden as units),
// the models of other units; demolished doodads that disappeared stay as
// they are, and the terrain-edge bit of the units on shown parcels is
// refreshed. Authored units on a 128 x 128 map whose east half (tile
// columns 4 to 7) is one sector.

#include <string>

#include "AuthoredUnitsWorld.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr const char* kHouse = "buildings/house.unit";
constexpr const char* kDock = "buildings/dock.unit";
constexpr const char* kSoldier = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kCoverPoint = "units/coverpoint.unit";
constexpr uint16 kEdgeBit = 1;

// Every unit known to the local player only when seen.
class SightLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return 1000; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
};

class SectorVisibilityTest : public AuthoredUnitsWorldTest<SightLogic>
{
protected:
    void Started() override
    {
        AuthoredUnitsWorldTest<SightLogic>::Started();
        GWorld& world = WorldWithMap(128, 128);
        world.Terrain = GetWorldScene()->CreateTerrain(128, 128, 2);
        world.SetGrids();
        East = world.Sectors.Add();
        world.Sectors[East].Name = "East";
        for (int32 z = 0; z < 8; ++z)
            for (int32 x = 4; x < 8; ++x)
                world.Tiles(x, z).Value = East;
        world.RefreshTileSectorFlags();
        world.SetLocalPlayer(0);
    }

    GUnit& Unit(const char* name, float x, float z, int32 player = 0)
    {
        GUnit& unit = Make(name, x, z, player);
        unit.SeenByPlayer[0] = true;
        return unit;
    }
    GWDoodad& Doodad(float x, float z)
    {
        GHeap<GWDoodad>& doodads = World().GetMapEntities().Doodads;
        const int32 slot = doodads.Add();
        GWDoodad& doodad = doodads[slot];
        doodad.HeapIndex = slot;
        doodad.Pos = GPoint2(x, z);
        doodad.Model = GetWorldScene()->CreateModelByName("workshop/missing object.4dp", 1.0f, 0, 0);
        EXPECT_NE(doodad.Model, nullptr);
        return doodad;
    }
    // One switch and the logic frame's sector step.
    void Switch(bool enabled)
    {
        World().SetSectorEnabled(East, enabled);
        World().ApplySectorChanges();
    }
    static bool Shows(const GUnit& unit) { return unit.GetModel() != nullptr && unit.GetModel()->IsVisible(); }

    int32 East = -1;
};

TEST_F(SectorVisibilityTest, ASwitchedOffSectorHidesWhatStandsOnItUntilSwitchedOn)
{
    GUnit& eastHouse = Unit(kHouse, 100.0f, 60.0f);
    GUnit& westHouse = Unit(kHouse, 20.0f, 60.0f);
    GUnit& dock = Unit(kDock, 100.0f, 100.0f);
    GUnit& eastSoldier = Unit(kSoldier, 110.0f, 30.0f);
    GUnit& westSoldier = Unit(kSoldier, 30.0f, 30.0f);
    GWDoodad& eastTree = Doodad(90.0f, 20.0f);
    GWDoodad& westTree = Doodad(10.0f, 20.0f);
    ASSERT_TRUE(Shows(eastHouse) && Shows(dock) && Shows(eastSoldier));
    ASSERT_TRUE(World().GetTerrain()->IsCellInDrawnParcel(100, 60));

    Switch(false);
    EXPECT_FALSE(World().GetTerrain()->IsCellInDrawnParcel(100, 60));
    EXPECT_TRUE(eastHouse.Hidden);
    EXPECT_FALSE(Shows(eastHouse));
    // A dock is no building: only its model goes.
    EXPECT_FALSE(dock.Hidden);
    EXPECT_FALSE(Shows(dock));
    EXPECT_FALSE(eastSoldier.Hidden);
    EXPECT_FALSE(Shows(eastSoldier));
    EXPECT_FALSE(eastTree.Model->IsVisible());
    EXPECT_FALSE(westHouse.Hidden);
    EXPECT_TRUE(Shows(westHouse));
    EXPECT_TRUE(Shows(westSoldier));
    EXPECT_TRUE(westTree.Model->IsVisible());

    Switch(true);
    EXPECT_FALSE(eastHouse.Hidden);
    EXPECT_TRUE(Shows(eastHouse));
    EXPECT_EQ(eastHouse.Pos.x, 100.0f);
    EXPECT_EQ(eastHouse.Pos.z, 60.0f);
    EXPECT_TRUE(Shows(dock));
    EXPECT_TRUE(Shows(eastSoldier));
    EXPECT_TRUE(eastTree.Model->IsVisible());
}

// Only the demolition that makes a doodad disappear fixes its visibility,
// and only once the doodad is demolished.
TEST_F(SectorVisibilityTest, ADoodadThatDisappearedWhenDemolishedKeepsItsVisibility)
{
    struct Case
    {
        const char* What;
        GDoodadDemolishType Demolish;
        int32 DemolitionValue;
        bool Follows;
    };
    const Case cases[] = {
        {"disappears, demolished", DEMOLISH_DISAPPEAR, 1, false},
        {"disappears, only the low byte counts", DEMOLISH_DISAPPEAR, 0x100, true},
        {"disappears, standing", DEMOLISH_DISAPPEAR, 0, true},
        {"falls as a post, demolished", DEMOLISH_POST, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GWDoodad& doodad = Doodad(100.0f, 20.0f);
        doodad.Properties.Demolish = c.Demolish;
        doodad.DemolitionValue = c.DemolitionValue;
        for (bool before : {true, false})
        {
            doodad.Model->SetVisible(before);
            Switch(false);
            EXPECT_EQ(doodad.Model->IsVisible(), c.Follows ? false : before);
            doodad.Model->SetVisible(before);
            Switch(true);
            EXPECT_EQ(doodad.Model->IsVisible(), c.Follows ? true : before);
        }
        World().RemoveDoodad(doodad.HeapIndex);
    }
}

// Two switches in one frame are applied once, with the sector as the last
// switch left it; a step without a switch touches nothing.
TEST_F(SectorVisibilityTest, TwoSwitchesInOneFrameApplyOnceAsTheLastLeftIt)
{
    GUnit& house = Unit(kHouse, 100.0f, 60.0f);
    GWDoodad& tree = Doodad(90.0f, 20.0f);
    World().SetSectorEnabled(East, false);
    World().SetSectorEnabled(East, true);
    World().ApplySectorChanges();
    EXPECT_FALSE(house.Hidden);
    EXPECT_TRUE(tree.Model->IsVisible());

    World().SetSectorEnabled(East, true);
    World().SetSectorEnabled(East, false);
    World().ApplySectorChanges();
    EXPECT_TRUE(house.Hidden);
    EXPECT_FALSE(tree.Model->IsVisible());
    // Shown by someone else since: the next frame's step leaves it alone.
    tree.Model->SetVisible(true);
    World().ApplySectorChanges();
    EXPECT_TRUE(tree.Model->IsVisible());
}

// On a shown parcel a unit's model is shown unless the unit is hidden with
// it (carried in a container); cover points are left alone.
TEST_F(SectorVisibilityTest, ModelsComeBackUnlessHiddenWithTheUnit)
{
    GUnit& carried = Unit(kSoldier, 104.0f, 30.0f);
    GUnit& cover = Unit(kCoverPoint, 108.0f, 30.0f);
    ASSERT_TRUE(cover.GetPrototype()->IsCoverpoint());
    Switch(false);
    carried.Hidden = true;
    carried.HiddenModelVisible = false;
    if (cover.GetModel() != nullptr)
        cover.GetModel()->SetVisible(true);

    Switch(true);
    EXPECT_FALSE(Shows(carried));
    EXPECT_TRUE(carried.Hidden) << "only buildings and docks are unhidden";
    if (cover.GetModel() != nullptr)
    {
        EXPECT_TRUE(cover.GetModel()->IsVisible());
    }
    carried.HiddenModelVisible = true;
    Switch(true);
    EXPECT_TRUE(Shows(carried)) << "a gunner seen outside its vehicle";
}

// The terrain-edge bit of the movement mask: a unit that may cross the
// edge loses it, a unit clear of the edge gets it back; units on hidden
// parcels are not refreshed.
TEST_F(SectorVisibilityTest, UnitsOnShownParcelsRefreshTheirTerrainEdgeBit)
{
    struct Case
    {
        const char* What;
        bool MayCrossEdge;
        uint16 Mask;
        float X;
        uint16 Expected;
    };
    const Case cases[] = {
        {"may cross: cleared", true, 0x7, 30.0f, 0x6},
        {"bound and clear of the edge: set", false, 0x6, 30.0f, 0x7},
        {"already bound: kept", false, 0x7, 30.0f, 0x7},
        {"on a hidden parcel: untouched", true, 0x7, 100.0f, 0x7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GUnit& unit = Unit(kSoldier, c.X, 50.0f);
        unit.CanMoveOn_VB_TERRAIN_EDGE_Flag = c.MayCrossEdge;
        unit.MovementMask = c.Mask;
        World().SetSectorEnabled(East, false);
        World().ApplySectorChanges();
        EXPECT_EQ(unit.MovementMask & 0x7, c.Expected);
        EXPECT_EQ((unit.MovementMask & kEdgeBit) != 0, (c.Expected & kEdgeBit) != 0);
        World().RemoveUnit(unit.WorldIdx);
        World().SetSectorEnabled(East, true);
        World().ApplySectorChanges();
    }
}
} // namespace
