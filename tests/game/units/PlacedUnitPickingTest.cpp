// A placed unit as a pointer finds it: its live unit's model decides
// whether it can be pointed at, how near a pick ray passes and whether a
// selection volume holds it; cover and base points, which have no model,
// answer by their position. A model with a "#Platform" node makes each
// refresh of the description rebuild the world's ground heights.

#include <array>
#include <cfloat>
#include <filesystem>

#include "CombatTestSupport.h"
#include "game/units/kinds/PlacedUnit.h"
#include "tools/modelcontent/ModelWriters.h"

namespace
{
constexpr const char* kPickingPad = "units/Pad.unit";
constexpr const char* kPickingBunker = "units/Bunker.unit";
constexpr const char* kPickingCover = "units/Cover.unit";
constexpr const char* kPickingSource = "units/Source.unit";

class PlacedUnitPickingTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        std::filesystem::create_directories(Dir / "units");
        // A bunker 8 wide and 3 high with its "*collision" hull (sources are
        // z-up in 1/150 of a world unit); the pad is a flat deck with a
        // "#Platform" part.
        G4DPModel bunker;
        GModelWriters::AddSolidBox(bunker, {-600, -600, 0, 600, 600, 450}, "grey.mat");
        EXPECT_TRUE(GModelWriters::Save(Dir / "units/bunker.4dp", bunker));
        G4DPModel pad;
        GModelWriters::AddSolidBox(pad, {-600, -600, 0, 600, 600, 15}, "grey.mat");
        G4DPNode& deck = GModelWriters::AddNode(pad, "#Platform", 0);
        deck.Mesh = GModelWriters::NewMesh({"grey.mat"});
        GModelWriters::AddBox(*deck.Mesh, {-600, -600, 0, 600, 600, 15});
        EXPECT_TRUE(GModelWriters::Save(Dir / "units/pad.4dp", pad));
        for (auto [name, file] :
             {std::pair{kPickingBunker, "units/bunker.4dp"}, std::pair{kPickingPad, "units/pad.4dp"}})
        {
            auto& building = Prototypes.Add<GPBuildingUnit>(name, 1000.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
            building.UnitSize = 5.0f;
            building.Selectable = true;
            Engine->LoadModelPrototype(building.ModelHandle, file, 1.0f / 150.0f, nullptr, 0, false);
            EXPECT_NE(building.ModelHandle, 0u) << name;
        }
        Prototypes.Add<GPCoverpointUnit>(kPickingCover, 1.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
        Prototypes.Add<GPBasePointUnit>(kPickingSource, 1.0f, ARMORTYPE_STONE, UNITTYPE_ERROR).Selectable =
            true;
    }

    // A description made during play, as a script makes one.
    GWUnit& Placed(const char* name, float x, float z)
    {
        const int32 index = World().CreateWUnit(0, name, GPoint2(x, z), 0.0f, 100.0f);
        EXPECT_GE(index, 0) << name;
        GPUnit* prototype = Prototypes.FindPrototype(name, false, false);
        return (prototype->IsBuilding() ? World().GetPlacedBuildings() : World().GetPlacedUnits())[index];
    }
};

GEntityRay PickRayDownAt(float x, float z)
{
    return GEntityRay{GVector3(x, 50.0f, z), GVector3(0.0f, -1.0f, 0.0f)};
}
} // namespace

TEST_F(PlacedUnitPickingTest, APlatformModelRebuildsTheGroundHeightsAtEachRefresh)
{
    const struct
    {
        const char* Name;
        bool Platform;
    } cases[] = {
        {kPickingPad, true}, {kPickingBunker, false}, {"units/Rifleman.unit", false}, {kPickingCover, false}};
    for (const auto& c : cases)
    {
        GWUnit& unit = Placed(c.Name, 40.0f, 40.0f);
        EXPECT_EQ(unit.HasPlatform, c.Platform) << c.Name;
        World().GroundHeightsDirty = false;
        unit.Refresh();
        EXPECT_EQ(World().GroundHeightsDirty, c.Platform) << c.Name;
    }
}

TEST_F(PlacedUnitPickingTest, ThePickRayFindsBuildingsByTheirShapeAndPointsByTheirPlace)
{
    GWUnit& bunker = Placed(kPickingBunker, 60.0f, 60.0f);
    GWUnit& cover = Placed(kPickingCover, 20.0f, 20.0f);
    GWUnit& source = Placed(kPickingSource, 80.0f, 20.0f);
    GWUnit& rifleman = Placed("units/Rifleman.unit", 20.0f, 80.0f);
    ASSERT_NE(bunker.GetLiveUnit()->GetModel(), nullptr);
    ASSERT_EQ(rifleman.GetLiveUnit()->GetModel(), nullptr);
    const float ground = cover.GetLiveUnit()->Pos.y;
    const struct
    {
        const char* What;
        GWUnit* Unit;
        GEntityRay Ray;
        float Distance;
    } cases[] = {
        {"down onto the bunker's roof", &bunker, PickRayDownAt(62.0f, 59.0f), 0.0f},
        {"down beside the bunker", &bunker, PickRayDownAt(70.0f, 60.0f), FLT_MAX},
        {"down 3 east of the cover point", &cover, PickRayDownAt(23.0f, 20.0f), 9.0f},
        {"up from under the cover point", &cover,
         GEntityRay{GVector3(20.0f, ground - 5.0f, 20.0f), GVector3(0.0f, -1.0f, 0.0f)}, FLT_MAX},
        {"down 4 north of the base point", &source, PickRayDownAt(80.0f, 24.0f), 16.0f},
        {"down onto a soldier without a model", &rifleman, PickRayDownAt(20.0f, 80.0f), FLT_MAX},
    };
    for (const auto& c : cases)
    {
        GVector3 point(0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(c.Unit->GetRayDistance(c.Ray, point), c.Distance, 1e-3f) << c.What;
    }
    // The soldier has nothing to point at; the others can be pointed at
    // until they are hidden.
    EXPECT_FALSE(rifleman.IsPickable());
    // A description hidden from the start has no live unit: no hit.
    GHeap<GWUnit>& heap = World().GetPlacedBuildings();
    GWUnit& hidden = heap[heap.Add()];
    hidden.Name = kPickingBunker;
    hidden.Pos = GPoint2(30.0f, 60.0f);
    hidden.Hidden = true;
    hidden.Refresh();
    ASSERT_EQ(hidden.GetLiveUnit(), nullptr);
    GVector3 point(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(hidden.GetRayDistance(PickRayDownAt(30.0f, 60.0f), point), FLT_MAX);
    EXPECT_FALSE(hidden.IsPickable());
    const GVector4 everywhere[4] = {GVector4(0.0f, 1.0f, 0.0f, 1.0e6f), GVector4(0.0f, -1.0f, 0.0f, 1.0e6f),
                                    GVector4(1.0f, 0.0f, 0.0f, 1.0e6f), GVector4(-1.0f, 0.0f, 0.0f, 1.0e6f)};
    EXPECT_FALSE(hidden.HitTest(everywhere, 4));
    EXPECT_TRUE(bunker.HitTest(everywhere, 4));
    for (GWUnit* unit : {&bunker, &cover, &source})
    {
        EXPECT_TRUE(unit->IsPickable()) << unit->Name.CStr();
        unit->GetLiveUnit()->Hidden = true;
        EXPECT_FALSE(unit->IsPickable()) << unit->Name.CStr();
        unit->GetLiveUnit()->Hidden = false;
    }
}

TEST_F(PlacedUnitPickingTest, ASelectionVolumeHoldsTheUnitsItEncloses)
{
    GWUnit& bunker = Placed(kPickingBunker, 60.0f, 60.0f);
    GWUnit& source = Placed(kPickingSource, 80.0f, 20.0f);
    GWUnit& rifleman = Placed("units/Rifleman.unit", 20.0f, 80.0f);
    // x0 < x < x1 and z0 < z < z1, any height.
    auto box = [](float x0, float x1, float z0, float z1)
    {
        return std::array<GVector4, 4>{GVector4(1.0f, 0.0f, 0.0f, -x0), GVector4(-1.0f, 0.0f, 0.0f, x1),
                                       GVector4(0.0f, 0.0f, 1.0f, -z0), GVector4(0.0f, 0.0f, -1.0f, z1)};
    };
    const struct
    {
        const char* What;
        GWUnit* Unit;
        std::array<GVector4, 4> Planes;
        bool Inside;
    } cases[] = {
        {"bunker enclosed", &bunker, box(50.0f, 70.0f, 50.0f, 70.0f), true},
        {"bunker beside", &bunker, box(70.0f, 90.0f, 50.0f, 70.0f), false},
        {"base point enclosed", &source, box(70.0f, 90.0f, 10.0f, 30.0f), true},
        {"base point on the edge", &source, box(80.0f, 90.0f, 10.0f, 30.0f), false},
        {"soldier without a model", &rifleman, box(0.0f, 40.0f, 60.0f, 100.0f), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Unit->HitTest(c.Planes.data(), 4), c.Inside) << c.What;
}
