// The marker models above units: a hero soldier shows his own star (a key
// figure the key-figure star instead) and a soldier being healed the
// healing cross, none while carried; a hero inside a house shows the
// hero star instead of the occupation house, a key figure the key-figure
// star instead of both; a vehicle shows the hero of a vehicle it carries
// out of sight, and the service mark while a supply truck's engineers
// work on it; several markers circle the unit, and nothing shows to a
// player who does not see it.

#include <cmath>

#include "AuthoredUnitsWorld.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
class MarkerLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return 1000; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
};

const char* const kHouse = "buildings/house.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kHero = "units/QZR - Infantry/Ranger Hero.unit";
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kApc = "units/QZR - Vehicles/APC.unit";
const char* const kSupplyTruck = "units/QZR - Vehicles/Supply Truck.unit";

class UnitMarkersTest : public AuthoredUnitsWorldTest<MarkerLogic>
{
protected:
    void Started() override
    {
        AuthoredUnitsWorldTest<MarkerLogic>::Started();
        GWorld& world = WorldWithMap(64, 64);
        world.SetLocalPlayer(0);
        for (int32 icon = 0; icon < kMarkerSlotCount; ++icon)
            ASSERT_NE(world.GetIconPrototype(icon), 0u) << icon;
    }
    // Put inside without the seats' rules: the markers read only the list.
    static void PutInside(GContainerUnit& container, const GUnit& unit)
    {
        container.StoredUnits.Add(GStoredUnitProperties());
        container.StoredUnits[container.StoredUnits.GetCount() - 1].Idx = unit.WorldIdx;
    }
    // The slots that hold a marker, as bits.
    static uint32 Shown(const GMarkerModels& markers)
    {
        uint32 bits = 0;
        for (int32 slot = 0; slot < kMarkerSlotCount; ++slot)
            if (markers.Get(slot) != nullptr)
                bits |= 1u << slot;
        return bits;
    }
    static uint32 Shown(const GContainerUnit& unit) { return Shown(unit.Markers); }
    static uint32 Shown(const GInfantryUnit& unit) { return Shown(unit.Markers); }
};

// Which marker wins over a house: a key figure over a hero, a hero over the
// occupation house of the holders' side.
TEST_F(UnitMarkersTest, OverAHouseAKeyFigureOutranksAHeroAndAHeroTheOccupationHouse)
{
    auto& house = dynamic_cast<GBuildingUnit&>(Make(kHouse, 30.0f, 30.0f));
    house.SeenByPlayer[0] = true;
    PutInside(house, Make(kRanger, 34.0f, 30.0f));
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 1u << kMarkerOwnOccupation);

    auto& hero = dynamic_cast<GInfantryUnit&>(Make(kHero, 34.0f, 32.0f));
    PutInside(house, hero);
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 1u << kMarkerHero) << "the star, not the house";
    ASSERT_NE(house.Markers.Get(kMarkerHero), nullptr);
    // Scales are absolute: a model's scale replaces the icons' load factor
    // of 1/150.
    EXPECT_NEAR(house.Markers.Get(kMarkerHero)->GetScale(), 2.0f / 150.0f, 1e-6f);
    const GVector3 above = house.Markers.Get(kMarkerHero)->GetPosition();
    EXPECT_NEAR(above.x, 30.0f, 1e-3f) << "one marker stands over the centre";
    EXPECT_NEAR(above.z, 30.0f, 1e-3f);
    EXPECT_GT(above.y, house.Pos.y + 1.0f) << "over the roof";

    hero.KeyFigure = true;
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 1u << kMarkerKeyFigure);

    // A dying hero counts no more; the occupation house comes back.
    hero.Dying = true;
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 1u << kMarkerOwnOccupation);

    // An enemy's house with a hero inside shows the star as well.
    hero.Dying = false;
    hero.KeyFigure = false;
    house.Player = 2;
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 1u << kMarkerHero);

    // Nothing to a player who does not see the house, nor without overlays.
    house.SeenByPlayer[0] = false;
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 0u);
    house.SeenByPlayer[0] = true;
    World().ShowUnitOverlays = false;
    house.RefreshAnimation();
    EXPECT_EQ(Shown(house), 0u);
}

// A vehicle shows the hero of a vehicle it carries only while that one is
// out of the player's sight (one level deep), and a wreck shows none.
TEST_F(UnitMarkersTest, AVehicleShowsTheHeroOfAnUnseenVehicleInsideAndAWreckShowsNone)
{
    auto& apc = dynamic_cast<GContainerUnit&>(Make(kApc, 20.0f, 20.0f));
    auto& tank = dynamic_cast<GContainerUnit&>(Make(kTank, 24.0f, 20.0f));
    apc.SeenByPlayer[0] = true;
    PutInside(tank, Make(kHero, 24.0f, 24.0f));
    PutInside(apc, tank);
    tank.SeenByPlayer[0] = true;
    apc.RefreshAnimation();
    EXPECT_EQ(Shown(apc), 0u) << "the carried vehicle is seen: it shows its own";
    tank.SeenByPlayer[0] = false;
    apc.RefreshAnimation();
    ASSERT_EQ(Shown(apc), 1u << kMarkerHero);
    EXPECT_NEAR(apc.Markers.Get(kMarkerHero)->GetScale(), 1.5f / 150.0f, 1e-6f) << "a mobile vehicle's star";
    EXPECT_NEAR(apc.Markers.Get(kMarkerHero)->GetPosition().y, apc.Pos.y + 3.5f, 1e-3f);

    apc.IsWreck = true;
    apc.RefreshAnimation();
    EXPECT_EQ(Shown(apc), 0u);
}

// The service mark stays while the truck's supply order on the vehicle has
// engineers at work; once the order is over the vehicle forgets the truck. With
// the hero star beside it the two circle the vehicle opposite each other.
TEST_F(UnitMarkersTest, TheServiceMarkShowsWhileTheTrucksEngineersWorkAndCirclesWithTheStar)
{
    auto& tank = dynamic_cast<GContainerUnit&>(Make(kTank, 20.0f, 20.0f));
    auto& truck = dynamic_cast<GContainerUnit&>(Make(kSupplyTruck, 30.0f, 20.0f));
    tank.SeenByPlayer[0] = true;
    PutInside(tank, Make(kHero, 20.0f, 24.0f));
    GTarget* order = new GTarget(TARGET_TASK_SUPPLY);
    order->Type = TARGET_TYPE_UNIT;
    order->UnitIdx = tank.WorldIdx;
    truck.CurrentTarget = order;
    tank.ServingUnitIdx = truck.WorldIdx;
    truck.ControlledEngineers.Add(Make(kRanger, 28.0f, 20.0f).WorldIdx);

    tank.RefreshAnimation();
    ASSERT_EQ(Shown(tank), (1u << kMarkerHero) | (1u << kMarkerService));
    const GVector3 a = tank.Markers.Get(kMarkerHero)->GetPosition();
    const GVector3 b = tank.Markers.Get(kMarkerService)->GetPosition();
    EXPECT_NEAR(std::hypot(a.x - tank.Pos.x, a.z - tank.Pos.z), 0.75f, 1e-3f);
    EXPECT_NEAR(std::hypot(b.x - tank.Pos.x, b.z - tank.Pos.z), 0.75f, 1e-3f);
    EXPECT_NEAR(std::hypot(a.x - b.x, a.z - b.z), 1.5f, 1e-3f) << "opposite each other";
    const float scale = tank.Markers.Get(kMarkerService)->GetScale() * 150.0f;
    EXPECT_GE(scale, 0.55f - 1e-4f);
    EXPECT_LE(scale, 0.75f + 1e-4f);

    // Engineers back aboard: no mark, but the truck still serves it.
    truck.ControlledEngineers.Clear();
    tank.RefreshAnimation();
    EXPECT_EQ(Shown(tank), 1u << kMarkerHero);
    EXPECT_EQ(tank.ServingUnitIdx, truck.WorldIdx);

    // The order over, the tank forgets the truck.
    truck.CurrentTarget = nullptr;
    order->Release();
    truck.ControlledEngineers.Add(tank.StoredUnits[0].Idx);
    tank.RefreshAnimation();
    EXPECT_EQ(Shown(tank), 1u << kMarkerHero);
    EXPECT_EQ(tank.ServingUnitIdx, -1);
    truck.ControlledEngineers.Clear();
}

// A soldier's own markers: which star wins, the cross beside it for a
// heal's second or while a medic station's area covers him, and none for
// a dying hero's star, a carried soldier or a player who does not see him.
TEST_F(UnitMarkersTest, ASoldierShowsTheStarOfHisRankAndTheHealingCrossBesideIt)
{
    auto& ranger = dynamic_cast<GInfantryUnit&>(Make(kRanger, 20.0f, 20.0f));
    auto& hero = dynamic_cast<GInfantryUnit&>(Make(kHero, 30.0f, 20.0f));
    ranger.SeenByPlayer[0] = hero.SeenByPlayer[0] = true;
    ranger.RefreshAnimation();
    hero.RefreshAnimation();
    EXPECT_EQ(Shown(ranger), 0u);
    ASSERT_EQ(Shown(hero), 1u << kMarkerHero);
    const GVector3 alone = hero.Markers.Get(kMarkerHero)->GetPosition();
    EXPECT_NEAR(alone.x, hero.Pos.x, 1e-3f) << "one marker stands over him";
    EXPECT_NEAR(alone.z, hero.Pos.z, 1e-3f);
    EXPECT_NEAR(alone.y, hero.Pos.y + 2.5f, 1e-3f);
    hero.KeyFigure = true;
    hero.RefreshAnimation();
    EXPECT_EQ(Shown(hero), 1u << kMarkerKeyFigure) << "the key figure's star replaces the hero's";

    // Healed: the cross for one second of scene time, circling with the star.
    GIScene& scene = *GetWorldScene();
    hero.SetTimestampFromNow(1000000);
    ranger.SetTimestampFromNow(1000000);
    hero.RefreshAnimation();
    ranger.RefreshAnimation();
    EXPECT_EQ(Shown(ranger), 1u << kMarkerHealing);
    ASSERT_EQ(Shown(hero), (1u << kMarkerKeyFigure) | (1u << kMarkerHealing));
    const GVector3 a = hero.Markers.Get(kMarkerKeyFigure)->GetPosition();
    const GVector3 b = hero.Markers.Get(kMarkerHealing)->GetPosition();
    EXPECT_NEAR(std::hypot(a.x - b.x, a.z - b.z), 1.0f, 1e-3f) << "opposite on a circle of 0.5";
    const float scale = hero.Markers.Get(kMarkerHealing)->GetScale() * 150.0f;
    EXPECT_GE(scale, 0.35f - 1e-4f);
    EXPECT_LE(scale, 0.45f + 1e-4f);
    scene.AdvanceSceneTime(1000001);
    hero.RefreshAnimation();
    ranger.RefreshAnimation();
    EXPECT_EQ(Shown(ranger), 0u) << "the heal's second is over";
    EXPECT_EQ(Shown(hero), 1u << kMarkerKeyFigure);
    ranger.ReceivedLeaderFactors[7] = 1.2f; // the medic station's entry
    ranger.RefreshAnimation();
    EXPECT_EQ(Shown(ranger), 1u << kMarkerHealing) << "in a medic station's area";

    // A dying hero keeps no star; a carried one shows nothing, nor does a
    // soldier the player does not see.
    hero.Dying = true;
    hero.RefreshAnimation();
    EXPECT_EQ(Shown(hero), 0u);
    hero.Dying = false;
    auto& apc = dynamic_cast<GContainerUnit&>(Make(kApc, 31.0f, 21.0f));
    hero.RefreshAnimation();
    ASSERT_NE(Shown(hero), 0u);
    ASSERT_TRUE(apc.StoreUnit(hero.WorldIdx));
    EXPECT_EQ(Shown(hero), 0u) << "released on boarding";
    hero.RefreshAnimation();
    EXPECT_EQ(Shown(hero), 0u);
    ranger.SeenByPlayer[0] = false;
    ranger.RefreshAnimation();
    EXPECT_EQ(Shown(ranger), 0u);
}
} // namespace
