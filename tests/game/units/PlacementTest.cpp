// Where units stand: the side a passenger is set down on when the asked
// side is walled in, the units in a unit's way, where a helicopter lands,
// and the near-unit list's reach for buildings.
#include <algorithm>
#include <vector>

#include "OrdersTestSupport.h"
#include "game/units/unit/UnitOrderHelpers.h"

namespace
{
// Open ground, except that the free spot found beside a walled side of the
// container lies 12 units out from it (the wall's far side).
class WalledSides : public FakeRouteServices
{
public:
    using FakeRouteServices::FakeRouteServices;
    bool FindEmptySpace(const GPoint2& point, float, uint16, const GArray<int32>&, GPoint2& out) override
    {
        out = point;
        if (RightWalled && point.x > Centre.x + 0.5f)
            out.x += 12.0f;
        if (LeftWalled && point.x < Centre.x - 0.5f)
            out.x -= 12.0f;
        return true;
    }
    GPoint2 Centre{50.0f, 50.0f};
    bool RightWalled = false;
    bool LeftWalled = false;
};
} // namespace

class PlacementTest : public OrdersTest
{
protected:
    void Started() override
    {
        OrdersTest::Started();
        SetRouteServices(&Walls);
        auto& carrier = Prototypes.Add<GPVehicleUnit>("units/Carrier.unit", 300.0f, ARMORTYPE_SOFT_VEHICLE,
                                                      UNITTYPE_APC);
        carrier.UnitSize = 4.0f;
        carrier.UnitLength = 5.0f;
        carrier.UnitWidth = 3.0f;
        carrier.StorageCapacity = 4;
        carrier.VehicleStorageCapacity = 1;
        carrier.StorageType = STORAGETYPE_ALL;
        carrier.UnloadDirection = UNLOAD_DIRECTION_RIGHT;
        auto& jeep = Prototypes.Add<GPVehicleUnit>("units/Jeep.unit", 100.0f, ARMORTYPE_SOFT_VEHICLE,
                                                   UNITTYPE_CIVIL_VEHICLE);
        jeep.UnitSize = 2.0f;
        auto& heli = Prototypes.Add<GPVehicleUnit>("units/Heli.unit", 300.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                   UNITTYPE_TRANSPORT_HELICOPTER);
        heli.UnitSize = 1.0f;
        auto& house = Prototypes.Add<GPBuildingUnit>("units/House.unit", 400.0f, ARMORTYPE_WOOD,
                                                     UNITTYPE_ERROR);
        house.UnitSize = 6.0f;
    }

    WalledSides Walls{Clock};
};

TEST_F(PlacementTest, APassengerGoesOutOnAnotherSideWhenItsOwnIsWalledIn)
{
    // The carrier faces +z: its right side is +x, its left -x, its rear -z.
    struct Case
    {
        const char* Passenger;
        bool RightWalled;
        bool LeftWalled;
        float X; // where it stands, relative to the carrier
        float Z;
    };
    // Soldiers stand 0.5 x (3 + 2/3 + 0.1) beside and 0.5 x (5 + 2/3 + 0.1)
    // behind; the jeep 0.5 x (3 + 2 + 0.1) beside.
    const float side = 0.5f * (3.0f + 2.0f / 3.0f + 0.1f);
    const float rear = 0.5f * (5.0f + 2.0f / 3.0f + 0.1f);
    const Case cases[] = {
        {"units/Squaddie.unit", false, false, side, 0.0f},       // its own side
        {"units/Squaddie.unit", true, false, -side, 0.0f},       // then the left
        {"units/Squaddie.unit", true, true, 0.0f, -rear},        // then behind
        {"units/Jeep.unit", true, true, 0.5f * 5.1f + 12.0f, 0.0f}, // vehicles take the first spot
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        Walls.RightWalled = c.RightWalled;
        Walls.LeftWalled = c.LeftWalled;
        auto& carrier = static_cast<GContainerUnit&>(Make("units/Carrier.unit", 50.0f, 50.0f, 0));
        GUnit& passenger = Make(c.Passenger, 40.0f, 40.0f, 0);
        ASSERT_TRUE(carrier.StoreUnit(passenger.WorldIdx)) << c.Passenger;
        ASSERT_TRUE(carrier.Unload(passenger.WorldIdx));
        EXPECT_NEAR(passenger.Pos.x - 50.0f, c.X, 1e-4f) << c.Passenger << " " << c.RightWalled << c.LeftWalled;
        EXPECT_NEAR(passenger.Pos.z - 50.0f, c.Z, 1e-4f) << c.Passenger << " " << c.RightWalled << c.LeftWalled;
    }
}

TEST_F(PlacementTest, AHelicopterLandsOnTheFirstFreeRingPoint)
{
    // Ring points lie 0.75 x the collision radius (4) apart: 3 units.
    struct Case
    {
        std::vector<std::vector<float>> Boxes; // x1, z1, x2, z2
        bool InTheAir;
        bool EvenOnGround;
        bool Found;
        float X;
        float Z;
    };
    const float d = 3.0f * 0.70710678f;
    const Case cases[] = {
        {{}, true, false, true, 100.0f, 100.0f},                             // the point itself
        {{{99, 99, 101, 101}}, true, false, true, 100.0f, 103.0f},           // first ring, angle 0
        {{{99, 99, 101, 104}}, true, false, true, 100.0f + d, 100.0f + d},   // first ring, next angle
        {{{93, 93, 107, 107}}, true, false, true, 100.0f, 109.0f},           // third ring, angle 0
        {{{90, 90, 110, 110}}, true, false, false, 0.0f, 0.0f},              // nowhere
        {{}, false, false, false, 0.0f, 0.0f},                               // on the ground
        {{}, false, true, true, 100.0f, 100.0f},                             // on the ground, even so
    };
    for (const Case& c : cases)
    {
        FreshWorld();
        Walls.Blocks.Reset(256, 256);
        for (const std::vector<float>& box : c.Boxes)
            Walls.AddBox(box[0], box[1], box[2], box[3]);
        GUnit& heli = Make("units/Heli.unit", 60.0f, 60.0f, 0);
        heli.SetCollisionRadius(4.0f);
        heli.InTheAir = c.InTheAir;
        GPoint2 out(-1.0f, -1.0f);
        EXPECT_EQ(heli.FindLandingPoint(GPoint2(100.0f, 100.0f), out, c.EvenOnGround), c.Found)
            << c.Boxes.size() << " " << c.InTheAir;
        EXPECT_EQ(heli.InTheAir, c.InTheAir);
        if (c.Found)
        {
            EXPECT_NEAR(out.x, c.X, 1e-4f) << c.Boxes.size();
            EXPECT_NEAR(out.y, c.Z, 1e-4f) << c.Boxes.size();
        }
    }
    // Only helicopters land.
    GUnit& tank = Make("units/Battle Tank.unit", 20.0f, 20.0f, 0);
    GPoint2 out;
    EXPECT_FALSE(tank.FindLandingPoint(GPoint2(30.0f, 30.0f), out, true));
}

TEST_F(PlacementTest, VehiclesDoNotWaitForSoldiersAndMinesBlockOnlyTheirDeactivator)
{
    FreshWorld();
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    GUnit& soldier = Make("units/Squaddie.unit", 52.0f, 50.0f, 0);
    GUnit& jeep = Make("units/Jeep.unit", 48.0f, 50.0f, 0);
    GUnit& mine = Make("units/Mine.unit", 50.0f, 52.0f, 1);
    GUnit& other = Make("units/Mine.unit", 50.0f, 48.0f, 1);
    GArray<int32> ignore, out;
    tank.CollectBlockingUnits(50.0f, 50.0f, 6.0f, ignore, out, true);
    std::vector<int32> listed(out.GetData(), out.GetData() + out.GetCount());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), soldier.WorldIdx), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), tank.WorldIdx), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), jeep.WorldIdx), 1);
    EXPECT_TRUE(ignore.IsEmpty());
    soldier.CollectBlockingUnits(50.0f, 50.0f, 6.0f, ignore, out, true);
    listed.assign(out.GetData(), out.GetData() + out.GetCount());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), tank.WorldIdx), 1);

    EXPECT_TRUE(tank.CanCollideWith(jeep.WorldIdx));
    EXPECT_FALSE(tank.CanCollideWith(mine.WorldIdx));
    GTarget* order = UnitOrder(TARGET_TASK_DEACTIVATE, mine);
    HoldTarget(tank.CurrentTarget, order);
    order->Release();
    EXPECT_TRUE(tank.CanCollideWith(mine.WorldIdx));
    EXPECT_FALSE(tank.CanCollideWith(other.WorldIdx));
}

TEST_F(PlacementTest, ASpotIsFreeOfObstaclesAndOfTheUnitsInTheWay)
{
    FreshWorld();
    Walls.AddBox(70.0f, 70.0f, 74.0f, 74.0f);
    GUnit& jeep = Make("units/Jeep.unit", 50.0f, 50.0f, 0);
    jeep.SetCollisionRadius(1.0f);
    GUnit& blocker = Make("units/Jeep.unit", 60.0f, 60.0f, 0);
    Make("units/Squaddie.unit", 40.0f, 40.0f, 0);
    int32 found = 0;
    EXPECT_TRUE(jeep.IsPositionFree(GPoint2(30.0f, 30.0f), found, true));
    EXPECT_EQ(found, -1);
    EXPECT_FALSE(jeep.IsPositionFree(GPoint2(72.0f, 72.0f), found, true));
    EXPECT_EQ(found, -2);
    EXPECT_FALSE(jeep.IsPositionFree(GPoint2(60.2f, 60.0f), found, true));
    EXPECT_EQ(found, blocker.WorldIdx);
    // Soldiers are not in a vehicle's way.
    EXPECT_TRUE(jeep.IsPositionFree(GPoint2(40.0f, 40.0f), found, true));
}

TEST_F(PlacementTest, ABuildingIsNearUpToTwiceTheRadius)
{
    FreshWorld();
    GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& nearHouse = Make("units/House.unit", 69.0f, 50.0f, 0);
    GUnit& farHouse = Make("units/House.unit", 50.0f, 71.0f, 0);
    GUnit& jeep = Make("units/Jeep.unit", 50.0f, 38.0f, 0);
    // Buildings reach the list through the world's list of fixed units,
    // rebuilt at the start of each unit step.
    World().RefreshUngriddedUnits();
    soldier.RefreshNearUnits(10.0f);
    std::vector<int32> listed(soldier.NearUnits.GetData(), soldier.NearUnits.GetData() + soldier.NearUnits.GetCount());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), nearHouse.WorldIdx), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), farHouse.WorldIdx), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), jeep.WorldIdx), 0) << "other kinds reach only the radius";
}
