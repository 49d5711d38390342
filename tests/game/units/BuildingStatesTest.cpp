// Buildings over real models in a world with physics: a ruin takes its
// wreck model with the "*fix" body, hides its windows and breakable parts,
// and a mended building gives that body back and stands intact again; the
// occupation marker above an occupied building is the world's icon of the
// holder's side.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AuthoredUnitsWorld.h"
#include "engine/ModelTestSupport.h"
#include "engine/model/ModelSource.h"
#include "engine/scene/Model.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
class RuinLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return 1000; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
};

class BuildingStatesTest : public AuthoredUnitsWorldTest<RuinLogic>
{
protected:
    // A world whose scene runs physics, so that bodies can be asked for.
    GWorld& PhysicsWorld()
    {
        // One world at a time: the last goes before the next is made.
        Made.reset();
        Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 1);
        return WorldWithMap(64, 64);
    }

    // A model of cubes (half sizes in source units, 150 to a world unit),
    // every node a child of the first.
    void WriteModel(const std::string& file, std::initializer_list<std::pair<const char*, float>> nodes)
    {
        G4DPModel model;
        int index = 0;
        for (const auto& [name, half] : nodes)
        {
            G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
            node.Name = name;
            node.Parent = index == 0 ? -1 : 0;
            node.Mesh = new G4DPMesh();
            FillCube(*node.Mesh, [](int) { return 1u; }, half);
            ++index;
        }
        std::filesystem::create_directories(std::filesystem::path(Dir / file).parent_path());
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / file).c_str(), model, GRTTIUnits()));
    }

    // "buildings/ruin.unit": an intact hall with its "*collision" body, a
    // window and a breakable part; its wreck has the "*fix" body instead.
    GBuildingUnit& Ruin(GWorld& world)
    {
        WriteModel("models/ruin/hall.4dp", {{"hall", 300.0f}, {"*collision", 300.0f}, {"window", 60.0f},
                                            {"part", 60.0f}, {"*part", 60.0f}});
        WriteModel("models/ruin/hall_wreck.4dp", {{"hall", 300.0f}, {"*fix", 300.0f}, {"window", 60.0f},
                                                  {"part", 60.0f}, {"*part", 60.0f}});
        std::filesystem::create_directories(Dir / "buildings");
        WriteWholeFile(Dir / "buildings/ruin.unit",
                       "{ struct GPUnit* UnitClass = GPBuildingUnit { modelfilename ModelName = "
                       "\"models/ruin/hall.4dp\"; modelfilename WreckModelName = \"models/ruin/hall_wreck.4dp\"; "
                       "enum GUnitType UnitType = UNITTYPE_ERROR; float_m UnitSize = 4; float HP = 1000; "
                       "enum GArmorType ArmorType = ARMORTYPE_STONE; int MainGunner = -1; "
                       "enum GBuildingType BuildingType = BUILDINGTYPE_NORMAL; }; }");
        Registry->LoadPrototype("buildings/ruin.unit");
        Descriptor.Name = "buildings/ruin.unit";
        Descriptor.Pos = GPoint2(30.0f, 30.0f);
        auto* ruin = dynamic_cast<GBuildingUnit*>(world.GetUnit(world.CreateUnit(Descriptor)));
        EXPECT_NE(ruin, nullptr);
        return *ruin;
    }

    GAUnit Descriptor;
};

TEST_F(BuildingStatesTest, ARuinTakesItsWreckAndAMendedBuildingGivesTheFixBodyBack)
{
    GWorld& world = PhysicsWorld();
    GBuildingUnit& ruin = Ruin(world);
    GIModel* model = ruin.GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_LT(model->FindNode("*fix"), 0) << "the intact model";
    ASSERT_TRUE(model->HasRigidBody(model->FindNode("*collision")));

    // The editor takes the building's hit points away: the ruin.
    Descriptor.HP = 0.0f;
    ruin.Update(Descriptor);
    EXPECT_TRUE(ruin.Dying);
    const int32 fix = model->FindNode("*fix");
    ASSERT_GE(fix, 0) << "the wreck model";
    EXPECT_TRUE(model->HasRigidBody(fix));
    EXPECT_FALSE(model->IsNodeVisible(model->FindNode("window")));
    EXPECT_FALSE(model->IsNodeVisible(model->FindNode("part")));

    // Mended on the wreck model itself: its "*fix" body goes, the parts and
    // windows come back.
    ruin.RestoreIntactState();
    EXPECT_FALSE(model->HasRigidBody(fix));
    EXPECT_FALSE(ruin.Dying);
    EXPECT_TRUE(model->IsNodeVisible(model->FindNode("window")));
    EXPECT_TRUE(model->IsNodeVisible(model->FindNode("part")));

    // Ruined again and mended through the editor: the intact model with its
    // "*collision" body.
    ruin.Update(Descriptor);
    ASSERT_TRUE(ruin.Dying);
    Descriptor.HP = 1.0f;
    ruin.Update(Descriptor);
    EXPECT_FALSE(ruin.Dying);
    EXPECT_LT(model->FindNode("*fix"), 0);
    EXPECT_TRUE(model->HasRigidBody(model->FindNode("*collision")));
    EXPECT_TRUE(model->IsNodeVisible(model->FindNode("window")));
}

// A building saved in ruins comes back as a ruin: the wreck model with the
// "*fix" body, not the intact one.
TEST_F(BuildingStatesTest, ARuinSavedComesBackOnItsWreckModel)
{
    GWorld& world = PhysicsWorld();
    GBuildingUnit& ruin = Ruin(world);
    Descriptor.HP = 0.0f;
    ruin.Update(Descriptor);
    ASSERT_TRUE(ruin.Dying);
    const int32 index = ruin.WorldIdx;
    GStreamBuffer saved;
    world.SaveUnits(saved);
    GWorld& loaded = PhysicsWorld();
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    auto* back = dynamic_cast<GBuildingUnit*>(loaded.GetUnit(index));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Dying);
    GIModel* model = back->GetModel();
    ASSERT_NE(model, nullptr);
    const int32 fix = model->FindNode("*fix");
    ASSERT_GE(fix, 0);
    EXPECT_TRUE(model->HasRigidBody(fix));
    EXPECT_FALSE(model->IsNodeVisible(model->FindNode("window")));
}

// The authored house with a soldier inside: the green house icon over it
// for its owner, the red one once an enemy holds it, none when it empties.
TEST_F(BuildingStatesTest, AnOccupiedHouseShowsTheIconOfItsHoldersSide)
{
    GWorld& world = WorldWithMap(64, 64);
    ASSERT_NE(world.GetIconPrototype(4), 0u);
    ASSERT_NE(world.GetIconPrototype(6), 0u);
    world.SetLocalPlayer(0);
    world.GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    GAUnit descriptor;
    descriptor.Name = "buildings/house.unit";
    descriptor.Pos = GPoint2(30.0f, 30.0f);
    descriptor.Player = 0;
    auto* house = dynamic_cast<GBuildingUnit*>(world.GetUnit(world.CreateUnit(descriptor)));
    ASSERT_NE(house, nullptr);
    descriptor.Name = "units/QZR - Infantry/Ranger.unit";
    descriptor.Pos = GPoint2(34.0f, 30.0f);
    const int32 ranger = world.CreateUnit(descriptor);
    ASSERT_GE(ranger, 0);
    house->StoredUnits.Add(GStoredUnitProperties());
    house->StoredUnits[0].Idx = ranger;
    house->SeenByPlayer[0] = true;

    house->RefreshAnimation();
    ASSERT_NE(house->Markers.Get(kMarkerOwnOccupation), nullptr);
    EXPECT_EQ(house->Markers.Get(kMarkerEnemyOccupation), nullptr);
    const GVector3 above = house->Markers.Get(kMarkerOwnOccupation)->GetPosition();
    EXPECT_NEAR(above.x, 30.0f, 1e-3f);
    EXPECT_GT(above.y, house->Pos.y + 1.0f) << "over the roof";

    house->Player = 2;
    house->RefreshAnimation();
    EXPECT_EQ(house->Markers.Get(kMarkerOwnOccupation), nullptr);
    EXPECT_NE(house->Markers.Get(kMarkerEnemyOccupation), nullptr);

    house->StoredUnits.Clear();
    house->RefreshAnimation();
    EXPECT_EQ(house->Markers.Count(), 0);
}
} // namespace
