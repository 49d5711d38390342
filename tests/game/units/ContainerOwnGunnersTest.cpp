// Passengers who fire their own weapons out of the authored armoured
// carrier: the firing points its model gives, the seats and orders the
// carrier hands out against an enemy, hold fire, the gunner queries that
// count the passengers, a carrier without the flag, soldiers firing from a
// house's windows, and a fight that runs alike through a save in the middle.

#include <algorithm>
#include <cmath>
#include <vector>

#include "VehicleWorldTestSupport.h"
#include "core/io/Stream.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Target.h"
#include "game/units/WorldStateHash.h"

using namespace VehicleWorld;

namespace
{
const char* const kCarrier = "units/QZR - Vehicles/APC.unit";
const char* const kTruck = "units/QZR - Vehicles/Truck.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kHouse = "buildings/house.unit";
} // namespace

class ContainerOwnGunnersTest : public VehicleWorldTest
{
protected:
    void Started() override
    {
        VehicleWorldTest::Started();
        Sides();
    }
    void Sides()
    {
        World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    }
    // A carrier with a driver and riflemen aboard.
    GContainerUnit& Loaded(const char* name, int riflemen, float x = 40.0f, float z = 40.0f)
    {
        auto& carrier = dynamic_cast<GContainerUnit&>(Make(name, x, z, 0.0f));
        EXPECT_TRUE(carrier.StoreUnit(Make(kCrew, x - 3.0f, z - 3.0f).WorldIdx));
        for (int i = 0; i < riflemen; ++i)
            EXPECT_TRUE(carrier.StoreUnit(Make(kRanger, x - 3.0f, z - 3.0f).WorldIdx));
        return carrier;
    }
    GUnit& Enemy(float x, float z)
    {
        GUnit& enemy = Make(kRanger, x, z, 3.14159f, 1);
        // Seen by everyone (no game logic refreshes sight here).
        for (bool& seen : enemy.SeenByPlayer)
            seen = true;
        return enemy;
    }
    int32 PassengersAttacking(const GContainerUnit& carrier, int32 enemy)
    {
        int32 count = 0;
        for (const GStoredUnitProperties& entry : carrier.StoredUnits)
            if (const GUnit* unit = World().GetUnit(entry.Idx);
                unit != nullptr && entry.StorePositionIdx >= 0 &&
                carrier.StorePositions[entry.StorePositionIdx].PositionType == POSITION_PASSENGER &&
                unit->PrimaryTarget != nullptr && unit->PrimaryTarget->UnitIdx == enemy)
                ++count;
        return count;
    }
};

TEST_F(ContainerOwnGunnersTest, TheModelsFiringPlacesAreThePassengerSeats)
{
    GContainerUnit& carrier = Loaded(kCarrier, 0);
    // The points follow the model as it stands after a frame.
    Step();
    ASSERT_EQ(carrier.StorePositions.GetCount(), 5);
    EXPECT_EQ(carrier.StorePositions[0].PositionType, POSITION_DRIVER);
    EXPECT_EQ(carrier.StorePositions[0].GunnerPointIdx, -1);
    ASSERT_EQ(carrier.GunnerPoints.GetCount(), 4);
    for (int32 p = 0; p < 4; ++p)
    {
        const GGunnerPoint& point = carrier.GunnerPoints[p];
        EXPECT_EQ(point.StorePositionIdx, p + 1);
        const GStorePositionProperties& seat = carrier.StorePositions[p + 1];
        EXPECT_EQ(seat.GunnerPointIdx, p);
        EXPECT_TRUE(seat.ShootablePosition);
        // Each point sits at its node, on the hull, with a unit direction.
        const GVector3 node = Node(carrier, p == 0 ? "man1_owngun" : p == 1 ? "man2_owngun" : p == 2 ? "man3_owngun"
                                                                                                   : "man4_owngun");
        EXPECT_NEAR(point.Pos.x, node.x, 1e-3f);
        EXPECT_NEAR(point.Pos.z, node.z, 1e-3f);
        EXPECT_NEAR(point.DirVector.x * point.DirVector.x + point.DirVector.y * point.DirVector.y, 1.0f, 1e-4f);
    }
    EXPECT_GT(carrier.MaxGunnerPointDistance, 0.5f);
    // A carrier without the flag reads no firing points.
    EXPECT_TRUE(Loaded(kTruck, 0, 80.0f, 80.0f).GunnerPoints.IsEmpty());
}

TEST_F(ContainerOwnGunnersTest, PassengersTakeTheFiringPlacesAndShootTheEnemy)
{
    GContainerUnit& carrier = Loaded(kCarrier, 3);
    GUnit& enemy = Enemy(40.0f, 58.0f);
    const float before = enemy.HP;
    for (int frame = 0; frame < 20; ++frame)
        Step();
    // Every rifleman was given the enemy from a seat with a firing place
    // (the ones in passenger seats fire); the driver keeps the wheel.
    EXPECT_EQ(PassengersAttacking(carrier, enemy.WorldIdx), 3);
    const GUnit* driver = World().GetUnit(carrier.StoredUnits[0].Idx);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(carrier.StoredUnits[0].StorePositionIdx, 0);
    for (int32 s = 1; s < carrier.StoredUnits.GetCount(); ++s)
    {
        const int32 seat = carrier.StoredUnits[s].StorePositionIdx;
        ASSERT_GE(seat, 1) << s;
        EXPECT_GE(carrier.StorePositions[seat].GunnerPointIdx, 0) << s;
    }
    for (int frame = 0; frame < 200 && !enemy.Dying; ++frame)
        Step();
    EXPECT_LT(enemy.HP, before);
}

TEST_F(ContainerOwnGunnersTest, HoldFireAndTheFlagDecideWhetherPassengersShoot)
{
    struct Case
    {
        const char* What;
        const char* Carrier;
        bool HoldFire;
        int32 Attacking;
    };
    const Case cases[] = {
        {"passengers firing", kCarrier, false, 2},
        {"hold fire", kCarrier, true, 0},
        {"a carrier without the flag", kTruck, false, 0},
    };
    for (const Case& c : cases)
    {
        FreshWorld(0.0f, 0.0f, 0.0f);
        Sides();
        GContainerUnit& carrier = Loaded(c.Carrier, 2);
        carrier.HoldFire = c.HoldFire;
        GUnit& enemy = Enemy(40.0f, 58.0f);
        for (int frame = 0; frame < 25; ++frame)
            Step();
        EXPECT_EQ(PassengersAttacking(carrier, enemy.WorldIdx), c.Attacking) << c.What;
    }
}

// The authored house has two windows ("man0_owngun", "man1_owngun"): its
// occupants are seated at them, count from them and shoot out of them.
TEST_F(ContainerOwnGunnersTest, SoldiersInAHouseFireFromItsWindows)
{
    auto& house = dynamic_cast<GContainerUnit&>(Make(kHouse, 40.0f, 40.0f, 0.0f));
    EXPECT_FLOAT_EQ(house.GetGunnerMaxRange(-1), 0.0f) << "nobody inside";
    ASSERT_EQ(house.GunnerPoints.GetCount(), 2);
    EXPECT_EQ(house.GetStorageCapacity(), 2);
    const GUnit& first = Make(kRanger, 37.0f, 37.0f);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(house.StoreUnit(i == 0 ? first.WorldIdx : Make(kRanger, 37.0f, 37.0f).WorldIdx)) << i;
    // (A house its player has not seen takes anyone: the test needs it seen.)
    house.SeenByPlayer[0] = true;
    EXPECT_FALSE(house.CanStoreUnit(Make(kRanger, 37.0f, 37.0f).WorldIdx)) << "a third has no window";
    EXPECT_FLOAT_EQ(house.GetGunnerMaxRange(-1), first.GetGunners()[0]->GetOwnPrototype()->MaxRange);

    GUnit& enemy = Enemy(40.0f, 58.0f);
    const float before = enemy.HP;
    for (int frame = 0; frame < 20; ++frame)
        Step();
    EXPECT_EQ(PassengersAttacking(house, enemy.WorldIdx), 2);
    for (const GStoredUnitProperties& entry : house.StoredUnits)
    {
        ASSERT_GE(entry.StorePositionIdx, 0);
        const int32 point = house.StorePositions[entry.StorePositionIdx].GunnerPointIdx;
        ASSERT_GE(point, 0);
        // An occupant reports the window it fires from as its position.
        const GPoint3 at = World().GetUnit(entry.Idx)->GetPosition();
        EXPECT_FLOAT_EQ(at.x, house.GunnerPoints[point].Pos.x);
        EXPECT_FLOAT_EQ(at.z, house.GunnerPoints[point].Pos.z);
    }
    for (int frame = 0; frame < 200 && !enemy.Dying; ++frame)
        Step();
    EXPECT_LT(enemy.HP, before);
}

TEST_F(ContainerOwnGunnersTest, AHousesWindowsAreItsVisionPoints)
{
    auto& house = dynamic_cast<GContainerUnit&>(Make(kHouse, 40.0f, 40.0f, 0.0f));
    ASSERT_EQ(house.GunnerPoints.GetCount(), 2);
    ASSERT_EQ(house.VisionPoints.GetCount(), 2);
    for (int32 p = 0; p < 2; ++p)
    {
        EXPECT_FLOAT_EQ(house.VisionPoints[p].Pos.x, house.GunnerPoints[p].Pos.x);
        EXPECT_FLOAT_EQ(house.VisionPoints[p].Pos.z, house.GunnerPoints[p].Pos.z);
        EXPECT_FLOAT_EQ(house.VisionPoints[p].DirVector.x, house.GunnerPoints[p].DirVector.x);
        EXPECT_FLOAT_EQ(house.VisionPoints[p].DirVector.y, house.GunnerPoints[p].DirVector.y);
    }
    EXPECT_GT(house.MaxVisionPointDistance, 0.5f);
    EXPECT_FLOAT_EQ(house.MaxVisionPointDistance, house.MaxGunnerPointDistance);
    // A carrier's firing places are no vision points: it sees from its eye.
    GContainerUnit& carrier = Loaded(kCarrier, 0, 80.0f, 80.0f);
    Step();
    EXPECT_FALSE(carrier.GunnerPoints.IsEmpty());
    EXPECT_TRUE(carrier.VisionPoints.IsEmpty());
}

// A passenger at a firing place shows its health bar while the carrier is
// selected here or was hit within 40 frames; the driver inside does not.
TEST_F(ContainerOwnGunnersTest, APassengerAtAFiringPlaceShowsItsBarWithTheCarrier)
{
    GContainerUnit& carrier = Loaded(kCarrier, 1);
    Step();
    World().ShowUnitOverlays = true;
    GUnit* rifleman = nullptr;
    GUnit* driver = nullptr;
    for (const auto& entry : carrier.StoredUnits)
    {
        const GStorePositionProperties& seat = carrier.StorePositions[entry.StorePositionIdx];
        (seat.ShootablePosition ? rifleman : driver) = World().GetUnit(entry.Idx);
    }
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(driver, nullptr);
    // Only the firing place's occupant can be hit in his seat; a unit the
    // carrier does not hold has no seat.
    EXPECT_TRUE(carrier.IsStoredUnitShootable(rifleman->WorldIdx));
    EXPECT_FALSE(carrier.IsStoredUnitShootable(driver->WorldIdx));
    EXPECT_FALSE(carrier.IsStoredUnitShootable(carrier.WorldIdx));
    const int32 now = int32(Logic.Frame);
    carrier.LastAttackedFrame = now - 1000;
    EXPECT_FALSE(rifleman->GetStatusOverlay(0).HealthBar);

    struct Case
    {
        uint32 CarrierSelection;
        int32 HitAgo;
        float HP;
        bool Bar;
    };
    for (const Case& c : {Case{1, 1000, 0.5f, true}, Case{0, 39, 0.5f, true}, Case{0, 40, 0.5f, false},
                          Case{1, 1000, 0.0f, false}})
    {
        carrier.ClientSelection = c.CarrierSelection;
        carrier.LastAttackedFrame = now - c.HitAgo;
        rifleman->HP = c.HP;
        const GUnitStatusOverlay overlay = rifleman->GetStatusOverlay(0);
        EXPECT_EQ(overlay.HealthBar, c.Bar) << c.CarrierSelection << " " << c.HitAgo << " " << c.HP;
        EXPECT_FALSE(overlay.Brackets);
        EXPECT_FALSE(driver->GetStatusOverlay(0).HealthBar) << "the driver's seat is out of reach";
    }
}

TEST_F(ContainerOwnGunnersTest, ADriverAloneGivesTheCarrierNoWeapon)
{
    GContainerUnit& carrier = Loaded(kCarrier, 0);
    EXPECT_FALSE(carrier.HasUsableWeapon());
    EXPECT_FALSE(carrier.HasGunnerOfType(GUNNERTYPE_DEFAULT));
    ASSERT_TRUE(carrier.StoreUnit(Make(kRanger, 30.0f, 30.0f).WorldIdx));
    EXPECT_TRUE(carrier.HasUsableWeapon());
    EXPECT_TRUE(carrier.HasGunnerOfType(GUNNERTYPE_DEFAULT));
}

TEST_F(ContainerOwnGunnersTest, AFightFromTheCarrierGoesOnAlikeThroughASave)
{
    constexpr int kFrames = 160;
    constexpr int kSaveAt = 60;
    auto start = [&]() {
        GWorld& world = FreshWorld(2.0f, 0.03f, 0.01f);
        Sides();
        world.SetRandomSeed(31);
        Logic.Frame = 1000;
        Loaded(kCarrier, 3);
        Enemy(36.0f, 60.0f);
        Enemy(46.0f, 62.0f);
    };
    std::vector<uint64> straight, resumed;
    start();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        Step();
        straight.push_back(WorldStateHash(World()));
    }
    const GUnit* hurt = World().GetUnit(5);
    ASSERT_NE(hurt, nullptr);
    EXPECT_LT(hurt->HP + World().GetUnit(6)->HP, 2.0f) << "nobody was hit";
    start();
    for (int frame = 0; frame < kSaveAt; ++frame)
    {
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    SaveAndReloadUnits(2.0f, 0.03f, 0.01f, [&] { Sides(); });
    for (int frame = kSaveAt; frame < kFrames; ++frame)
    {
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_EQ(resumed.size(), straight.size());
    for (size_t i = 0; i < straight.size(); ++i)
        ASSERT_EQ(resumed[i], straight[i]) << "frame " << i;
}
