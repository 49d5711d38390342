// Aircraft: the helicopter's landing and take-off with its barrier, the
// transport aeroplane's pass and single drop, the assault aeroplane's
// level flight, and air delivery (roping, lowering a vehicle, the one
// vehicle of an aeroplane, a delivering helicopter shot down); the kinds'
// driver fields through a saved game.

#include <cmath>
#include "core/math/Elementary.h"
#include <vector>

#include "DriverTestSupport.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"
#include "core/io/Stream.h"
#include "game/units/drivers/AircraftDrivers.h"
#include "game/world/base/CombatLogic.h"

namespace
{
using GMath::kPi;
const char* const kHeli = "units/Heli.unit";
const char* const kLifter = "units/Lifter.unit";
const char* const kPlane = "units/Plane.unit";
const char* const kStriker = "units/Striker.unit";

class AircraftTest : public DriverTest
{
protected:
    void Started() override
    {
        DriverTest::Started();
        for (const char* name : {kHeli, kLifter})
        {
            GPVehicleUnit& heli = Prototypes.Add<GPVehicleUnit>(name, 4.0f);
            heli.UnitType = UNITTYPE_TRANSPORT_HELICOPTER;
            heli.UnitLength = 5.0f;
            heli.UnitWidth = 2.0f;
            heli.CrewCount = 1;
            heli.StorageCapacity = 6;
            heli.StorageType = name == kHeli ? STORAGETYPE_INFANTRY : STORAGETYPE_ALL;
            heli.VehicleStorageCapacity = name == kHeli ? 0 : 1;
            auto* rotor = new GPHelicopterDriver();
            rotor->MaxMoveSpeed = 60.0f * kKmh;
            rotor->MaxSpeedGear = 5;
            rotor->MaxSpinSpeed = 90.0f * kDegS;
            rotor->MaxSpinGear = 3;
            rotor->VerticalAcceleration = 0.05f;
            rotor->Altitude = 6.0f;
            rotor->LoadResources(nullptr);
            heli.Drivers.Add(rotor);
        }
        GPVehicleUnit& plane = Prototypes.Add<GPVehicleUnit>(kPlane, 8.0f);
        plane.UnitType = UNITTYPE_TRANSPORT_AIRPLANE;
        plane.CrewCount = 1;
        plane.StorageCapacity = 4;
        plane.VehicleStorageCapacity = 2;
        plane.StorageType = STORAGETYPE_ALL;
        auto* wings = new GPTransportAirplaneDriver();
        wings->MaxMoveSpeed = 0.5f;
        plane.Drivers.Add(wings);

        GPVehicleUnit& striker = Prototypes.Add<GPVehicleUnit>(kStriker, 4.0f);
        striker.UnitType = UNITTYPE_ASSAULT_AIRPLANE;
        auto* jet = new GPAssaultAirplaneDriver();
        jet->MaxMoveSpeed = 0.6f;
        jet->FlightHeight = 10.0f;
        striker.Drivers.Add(jet);

        for (const char* name : {"units/misc/barrier_size_10.unit", "units/misc/barrier_size_16.unit",
                                 "units/misc/barrier_size_25.unit"})
            Prototypes.Add<GPBarrierUnit>(name, 1.0f).UnitType = UNITTYPE_BARRIER;
    }

    GVehicleUnit& Vehicle(const char* name, float x, float z, float dir = 0.0f)
    {
        return dynamic_cast<GVehicleUnit&>(Create(name, x, z, dir));
    }
    // A flying helicopter with its pilot and the given passengers aboard.
    GVehicleUnit& FlyingHeli(const char* name, float x, float z, int passengers)
    {
        GVehicleUnit& heli = Vehicle(name, x, z);
        EXPECT_TRUE(heli.StoreUnit(Create("units/Soldier.unit", x, z).WorldIdx));
        for (int i = 0; i < passengers; ++i)
            EXPECT_TRUE(heli.StoreUnit(Create("units/Soldier.unit", x + 1.0f, z).WorldIdx));
        heli.ActiveDriver = 0;
        Rotor(heli).StartInTheAir();
        return heli;
    }
    static GHelicopterDriver& Rotor(GUnit& unit)
    {
        return dynamic_cast<GHelicopterDriver&>(*unit.GetActiveDriver());
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ++Logic.Frame;
            World().RefreshUnits(int32(Logic.Frame));
        }
    }
    float Ground(const GUnit& unit) { return World().GetGroundHeight(unit.Pos.x, unit.Pos.z); }
    int CountKind(GUnitType type)
    {
        int count = 0;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (const GUnit* unit = World().GetUnit(i);
                unit != nullptr && unit->GetPrototype()->UnitType == type)
                ++count;
        return count;
    }
};

// A landing order: the helicopter flies there, switches to the slow
// landing gear, sinks exactly onto the ground, reports the order done and
// leaves the air; a take-off climbs back to its flight height with its
// own gear again. Its landing spot is held by a barrier of 1.5 times its
// size in metres, and a soldier standing there is asked to step aside.
TEST_F(AircraftTest, HelicopterLandsExactlyOnTheGroundAndTakesOffAgain)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kHeli, 40.0f, 40.0f, 0);
    GHelicopterDriver& rotor = Rotor(heli);
    ASSERT_TRUE(heli.InTheAir);
    EXPECT_FLOAT_EQ(heli.Pos.y - Ground(heli), 6.0f);
    GUnit& bystander = Create("units/Soldier.unit", 60.0f, 40.0f);
    Order(heli, 60.0f, 40.0f, TARGET_TASK_LAND);
    Step();
    const GUnit* barrier = World().GetUnit(heli.BarrierIdx);
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->GetPrototype()->FileName, GBaseString<char>("units/misc/barrier_size_10.unit"));
    ASSERT_NE(bystander.GetActiveDriver()->GetMoveTarget(), nullptr);
    EXPECT_EQ(bystander.GetActiveDriver()->GetMoveTarget()->Task, TARGET_TASK_MOVE_PRIORITY);

    int frames = 0;
    while (heli.LandingState == 0 && frames++ < 600)
        Step();
    ASSERT_EQ(heli.LandingState, 1);
    EXPECT_EQ(rotor.DesiredAltitude, 0.0f);
    EXPECT_EQ(rotor.VerticalAcceleration, 0.01f);
    ASSERT_NE(rotor.GetMoveTarget(), nullptr);
    float lowest = heli.Pos.y;
    while (heli.LandingState == 1 && frames++ < 2000)
    {
        Step();
        lowest = std::min(lowest, heli.Pos.y);
    }
    ASSERT_EQ(heli.LandingState, 2);
    EXPECT_NEAR(heli.Pos.y, Ground(heli), 1e-4f);
    EXPECT_GE(lowest, Ground(heli) - 1e-4f) << "never below the ground";
    EXPECT_FALSE(heli.InTheAir);
    EXPECT_EQ(rotor.GetMoveTarget(), nullptr);
    EXPECT_EQ(heli.Speed.x, 0.0f);
    EXPECT_EQ(heli.SpeedGear, 0);
    const GPoint3 landed = heli.Pos;
    Step(20);
    EXPECT_EQ(heli.Pos, landed) << "a landed helicopter stays put";

    GTarget* up = new GTarget(TARGET_TASK_TAKEOFF);
    rotor.SetTarget(up);
    up->Release();
    Step();
    EXPECT_EQ(heli.LandingState, 3);
    EXPECT_TRUE(heli.InTheAir);
    while (heli.LandingState == 3 && frames++ < 4000)
        Step();
    EXPECT_EQ(heli.LandingState, 0);
    EXPECT_NEAR(heli.Pos.y - Ground(heli), 6.0f, 1e-3f);
    EXPECT_EQ(rotor.VerticalAcceleration, 0.05f);
    EXPECT_EQ(rotor.AscendingGear, 0);
    EXPECT_EQ(rotor.GetMoveTarget(), nullptr);
    Step(5);
    EXPECT_FALSE(World().GetUnit(heli.BarrierIdx) != nullptr) << "the barrier goes with the order";
}

// A called-in helicopter bringing a delivery holds its drop point with a
// barrier of 16.0 metres (soldiers there are asked aside); one that was
// not called in keeps no such barrier.
TEST_F(AircraftTest, DeliveringHelicopterHoldsItsDropPointWithASixteenMetreBarrier)
{
    const struct
    {
        bool Ordered;
        bool Kept;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases)
    {
        Map();
        GVehicleUnit& heli = FlyingHeli(kHeli, 40.0f, 40.0f, 2);
        GHelicopterDriver& rotor = Rotor(heli);
        GUnit& bystander = Create("units/Soldier.unit", 72.0f, 50.0f);
        heli.OrderedUnit = c.Ordered;
        heli.DeliveringInfantry = true;
        Order(heli, 70.0f, 50.0f);
        rotor.DropPoint = GPoint2(70.0f, 50.0f);
        rotor.PlaceBarrier = true;
        Step();
        const GUnit* barrier = World().GetUnit(heli.BarrierIdx);
        ASSERT_NE(barrier, nullptr) << c.Ordered;
        EXPECT_EQ(barrier->GetPrototype()->FileName, GBaseString<char>("units/misc/barrier_size_16.unit"));
        EXPECT_NEAR(barrier->Pos.x, 70.0f, 1e-4f);
        EXPECT_NEAR(barrier->Pos.z, 50.0f, 1e-4f);
        ASSERT_NE(bystander.GetActiveDriver()->GetMoveTarget(), nullptr) << "asked aside";
        EXPECT_EQ(bystander.GetActiveDriver()->GetMoveTarget()->Task, TARGET_TASK_MOVE_PRIORITY);
        Step();
        EXPECT_EQ(World().GetUnit(heli.BarrierIdx) != nullptr, c.Kept) << c.Ordered;
        EXPECT_EQ(rotor.PlaceBarrier, c.Kept);
    }
}

// The gear climbs and eases off so that the helicopter stops exactly at
// the wanted height from either side, for several distances.
TEST_F(AircraftTest, HelicopterGearStopsAtTheWantedHeightFromAboveAndBelow)
{
    Map();
    const float offsets[] = {-3.0f, -0.05f, 0.05f, 0.15f, 2.0f, 5.0f};
    for (float offset : offsets)
    {
        GVehicleUnit& heli = FlyingHeli(kHeli, 40.0f, 40.0f, 0);
        heli.Pos.y += offset;
        GHelicopterDriver& rotor = Rotor(heli);
        int frames = 0;
        bool overshot = false;
        while ((std::fabs(heli.Pos.y - Ground(heli) - 6.0f) > 1e-3f || rotor.AscendingGear != 0) &&
               frames++ < 500)
        {
            Step();
            overshot = overshot || (offset > 0.0f ? heli.Pos.y - Ground(heli) < 6.0f - 1e-3f
                                                  : heli.Pos.y - Ground(heli) > 6.0f + 1e-3f);
        }
        EXPECT_LT(frames, 500) << offset;
        EXPECT_FALSE(overshot) << offset;
        World().RemoveUnit(heli.WorldIdx);
        Step();
    }
}

// The aeroplane makes one pass: it sinks towards the zone, tells its unit
// it arrived exactly once, when it is within 25 units of the zone along
// its pass (the vehicle it carries drops then), holds a barrier of 25
// beyond the zone meanwhile, and disappears once it climbed away.
TEST_F(AircraftTest, TransportPlaneDropsItsVehicleOnceWithin25UnitsOfTheZone)
{
    Map();
    GVehicleUnit& plane = Vehicle(kPlane, 40.0f, 100.0f, kPi * 0.5f);
    ASSERT_TRUE(plane.StoreUnit(Create("units/Soldier.unit", 40.0f, 100.0f).WorldIdx));
    GUnit& tank = Create("units/Tank.unit", 40.0f, 100.0f);
    ASSERT_TRUE(plane.StoreUnit(tank.WorldIdx));
    plane.ActiveDriver = 0;
    ASSERT_TRUE(plane.InTheAir);
    plane.DeliveringVehicle = true;
    GTarget* pass = new GTarget(TARGET_TASK_MOVE);
    pass->SetPointAndDir(GPoint3(140.0f, 0.0f, 100.0f), kPi * 0.5f);
    plane.AssignTarget(pass, false);
    pass->Release();
    GTarget* unload = new GTarget(TARGET_TASK_UNLOAD_PASSENGERS);
    plane.AssignTarget(unload, true);
    unload->Release();

    const int32 planeIdx = plane.WorldIdx;
    int dropFrame = -1;
    float dropDistance = 0.0f;
    bool barrierSeen = false;
    bool sank = false;
    for (int frame = 0; frame < 600 && World().GetUnit(planeIdx) != nullptr; ++frame)
    {
        const float before = plane.Pos.y;
        Frames(1);
        if (World().GetUnit(planeIdx) == nullptr)
            break;
        sank = sank || plane.Pos.y < before;
        if (const GUnit* barrier = World().GetUnit(plane.BarrierIdx))
        {
            barrierSeen = true;
            EXPECT_EQ(barrier->GetPrototype()->FileName,
                      GBaseString<char>("units/misc/barrier_size_25.unit"));
            EXPECT_NEAR(barrier->Pos.x, 152.0f, 1e-3f);
        }
        if (!tank.Stored && dropFrame < 0)
        {
            dropFrame = frame;
            dropDistance = std::fabs(plane.Pos.x - 140.0f);
        }
        if (dropFrame >= 0)
        {
            EXPECT_FALSE(tank.Stored) << "dropped once, frame " << frame;
        }
    }
    ASSERT_GE(dropFrame, 0);
    // Told on its first frame within 25 units; the unload order takes its
    // turn in the next frames.
    EXPECT_LT(dropDistance, 25.0f);
    EXPECT_GE(dropDistance, 25.0f - 3 * 0.5f);
    EXPECT_TRUE(sank);
    EXPECT_TRUE(barrierSeen);
    EXPECT_EQ(World().GetUnit(planeIdx), nullptr) << "the plane left";
    EXPECT_EQ(CountKind(UNITTYPE_BARRIER), 0);
}

// The hold takes one vehicle: an aeroplane with two aboard (a map or a
// script can fill it so) refuses the drop with a warning and keeps both.
TEST_F(AircraftTest, TransportPlaneWithOtherThanOneVehicleRefusesTheDrop)
{
    Map();
    GVehicleUnit& plane = Vehicle(kPlane, 40.0f, 100.0f);
    ASSERT_TRUE(plane.StoreUnit(Create("units/Soldier.unit", 40.0f, 100.0f).WorldIdx));
    GUnit& first = Create("units/Truck.unit", 40.0f, 100.0f);
    GUnit& second = Create("units/Truck.unit", 40.0f, 100.0f);
    ASSERT_TRUE(plane.StoreUnit(first.WorldIdx));
    ASSERT_TRUE(plane.StoreUnit(second.WorldIdx));
    plane.UnloadAll(true);
    EXPECT_TRUE(first.Stored);
    EXPECT_TRUE(second.Stored);
    EXPECT_NE(Log().find("Csak egy jarmu szallithato"), std::string::npos);
    EXPECT_EQ(plane.StoredUnits.GetCount(), 3);
}

// On an order to let its passengers out, a helicopter in the air ropes
// them down and takes no new order while it does; once they are down it
// does again.
TEST_F(AircraftTest, AHelicopterRopingOnAnOrderTakesNoNewOrderTillItIsDone)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kHeli, 60.0f, 60.0f, 2);
    heli.DeliveringInfantry = true;
    auto order = [&](GTarget* target) {
        heli.AssignTarget(target, false);
        target->Release();
    };
    auto move = [&]() {
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        target->SetPoint(GPoint3(100.0f, 0.0f, 60.0f));
        order(target);
    };
    order(new GTarget(TARGET_TASK_UNLOAD_PASSENGERS));
    Frames(1);
    ASSERT_TRUE(heli.PassengersDescend);
    move();
    ASSERT_NE(heli.PrimaryTarget, nullptr);
    EXPECT_EQ(heli.PrimaryTarget->Task, TARGET_TASK_UNLOAD_PASSENGERS) << "refused while roping";
    for (int frame = 0; frame < 400 && heli.PassengersDescend; ++frame)
        Frames(1);
    ASSERT_FALSE(heli.PassengersDescend);
    move();
    ASSERT_NE(heli.PrimaryTarget, nullptr);
    EXPECT_EQ(heli.PrimaryTarget->Task, TARGET_TASK_MOVE);
}

// Four passengers rope down one after the other; each walks to the point
// 2.0 from where it was set down, at 0, 90, 180 and 270 degrees in turn.
// A second unload while they rope does nothing; when all are down the
// rope goes and the helicopter may move on.
TEST_F(AircraftTest, FourPassengersRopeDownAndWalkOffRoundTheCompass)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kHeli, 60.0f, 60.0f, 4);
    heli.DeliveringInfantry = true;
    std::vector<int32> riders;
    for (const GStoredUnitProperties& entry : heli.StoredUnits)
        riders.push_back(entry.Idx);
    const int32 pilot = riders[0];
    riders.erase(riders.begin());
    heli.UnloadAll(true);
    ASSERT_TRUE(heli.PassengersDescend);
    ASSERT_GE(heli.DescendDWireIdx, 0) << "the rope hangs";
    const int storedBefore = heli.StoredUnits.GetCount();
    heli.UnloadAll(true);
    EXPECT_EQ(heli.StoredUnits.GetCount(), storedBefore) << "a second unload waits";

    std::vector<float> angles;
    std::vector<bool> seen(riders.size(), false);
    for (int frame = 0; frame < 400 && heli.PassengersDescend; ++frame)
    {
        Frames(1);
        for (size_t i = 0; i < riders.size(); ++i)
        {
            const GUnit& rider = *World().GetUnit(riders[i]);
            EXPECT_GE(rider.Pos.y, Ground(rider) - 0.41f);
            if (seen[i] || rider.PrimaryTarget == nullptr)
                continue;
            seen[i] = true;
            const float dx = rider.PrimaryTarget->Point.x - rider.Pos.x;
            const float dz = rider.PrimaryTarget->Point.z - rider.Pos.z;
            // Sampled after the soldier's own step of that frame.
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 2.0f, 0.05f);
            angles.push_back(std::atan2(dx, dz));
        }
    }
    EXPECT_FALSE(heli.PassengersDescend);
    EXPECT_EQ(heli.DescendDWireIdx, -1) << "the rope is gone";
    ASSERT_EQ(angles.size(), 4u);
    const float expected[] = {0.0f, kPi * 0.5f, kPi, -kPi * 0.5f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(std::cos(angles[i] - expected[i]), 1.0f, 1e-3f) << i;
    EXPECT_EQ(heli.StoredUnits.GetCount(), 1);
    EXPECT_EQ(heli.StoredUnits[0].Idx, pilot);
}

// A passenger killed on the rope counts as down: the one after it still
// walks off at the following angle.
TEST_F(AircraftTest, PassengerKilledOnTheRopeCountsAsDown)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kHeli, 60.0f, 60.0f, 2);
    heli.DeliveringInfantry = true;
    heli.UnloadAll(true);
    const int32 first = heli.NextDescendUnitIdx;
    ASSERT_GE(first, 0);
    ASSERT_EQ(heli.StoredUnits.GetCount(), 2);
    const int32 second = heli.PickNextPassenger();
    ASSERT_NE(second, first);
    Frames(3);
    ASSERT_EQ(heli.DescendUnitIdx, first);
    World().GetUnit(first)->StartDying(-1);
    float angle = 99.0f;
    for (int frame = 0; frame < 300 && heli.PassengersDescend; ++frame)
    {
        Frames(1);
        const GUnit* rider = World().GetUnit(second);
        if (angle == 99.0f && rider != nullptr && rider->PrimaryTarget != nullptr)
            angle = std::atan2(rider->PrimaryTarget->Point.x - rider->Pos.x,
                               rider->PrimaryTarget->Point.z - rider->Pos.z);
    }
    EXPECT_FALSE(heli.PassengersDescend);
    EXPECT_NEAR(std::cos(angle - kPi), 1.0f, 1e-3f);
}

// A vehicle lowered on the wire sinks 0.2 a frame, stands on the ground
// selectable, and the helicopter ends the delivery with its descent state
// back at the start: a second delivery by the same helicopter works too.
TEST_F(AircraftTest, LoweredVehicleLandsAndASecondDeliveryWorks)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kLifter, 60.0f, 60.0f, 0);
    for (int round = 0; round < 2; ++round)
    {
        GUnit& truck = Create("units/Truck.unit", 60.0f, 60.0f);
        ASSERT_TRUE(heli.StoreUnit(truck.WorldIdx)) << round;
        heli.DeliveringVehicle = true;
        heli.UnloadAll(true);
        ASSERT_TRUE(heli.VehicleDescend) << round;
        Frames(2);
        ASSERT_FALSE(truck.Stored) << round;
        const float start = truck.Pos.y;
        Frames(1);
        EXPECT_NEAR(start - truck.Pos.y, 0.2f, 1e-4f) << round;
        // It hangs on the end of the world's wire, laid straight.
        const GWires& wires = World().GetMapEntities().Wires;
        ASSERT_TRUE(wires.DWires.IsValidIndex(heli.DescendDWireIdx)) << round;
        EXPECT_TRUE(wires.DWires[heli.DescendDWireIdx].Rigid) << round;
        ASSERT_TRUE(wires.Points.IsValidIndex(heli.DescendWirePointIdx2)) << round;
        const GVector3 end = wires.Points[heli.DescendWirePointIdx2].Position;
        EXPECT_EQ(end.x, truck.Pos.x) << round;
        EXPECT_EQ(end.y, truck.Pos.y) << round;
        EXPECT_EQ(end.z, truck.Pos.z) << round;
        for (int frame = 0; frame < 300 && heli.VehicleDescend; ++frame)
            Frames(1);
        EXPECT_FALSE(heli.VehicleDescend) << round;
        EXPECT_FALSE(heli.DeliveringVehicle) << round;
        EXPECT_EQ(heli.PassengersDescendState, 0) << round;
        EXPECT_FALSE(dynamic_cast<GVehicleUnit&>(truck).IsDescendingFromHeli) << round;
        EXPECT_NEAR(truck.Pos.y, Ground(truck), 1e-4f) << round;
        EXPECT_TRUE(truck.IsSelectable()) << round;
        EXPECT_EQ(heli.DescendDWireIdx, -1) << round;
        EXPECT_EQ(wires.Points.GetUsedCount() + wires.Wires.GetUsedCount() + wires.DWires.GetUsedCount(), 0)
            << round;
    }
}

// The local player hears a lowered vehicle arrive ("VehicleDeployed") and
// the delivery end ("DeploymentComplete"), as side lines; a computer
// player's delivery says nothing.
TEST_F(AircraftTest, ALoweredVehicleOfTheLocalPlayerIsAnnouncedWithTheDeliverysEnd)
{
    Map();
    struct HeardSpeech : GCombatLogicWithoutGame
    {
        std::vector<std::pair<int32, std::string>> Said;
        void PlaySpeech(int32 unit, const char* event) override { Said.emplace_back(unit, event); }
    } speech;
    SetCombatLogic(&speech);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    ASSERT_TRUE(World().IsLocalPlayer(0));
    for (const int32 player : {0, 1})
    {
        speech.Said.clear();
        GVehicleUnit& heli = FlyingHeli(kLifter, 60.0f + 30.0f * float(player), 60.0f, 0);
        heli.Player = player;
        GUnit& truck = Create("units/Truck.unit", heli.Pos.x, 60.0f, 0.0f, player);
        ASSERT_TRUE(heli.StoreUnit(truck.WorldIdx));
        heli.DeliveringVehicle = true;
        heli.UnloadAll(true);
        for (int frame = 0; frame < 300 && heli.VehicleDescend; ++frame)
            Frames(1);
        ASSERT_FALSE(heli.VehicleDescend) << player;
        if (player == 0)
            EXPECT_EQ(speech.Said, (std::vector<std::pair<int32, std::string>>{{-1, "VehicleDeployed"},
                                                                               {-1, "DeploymentComplete"}}));
        else
            EXPECT_TRUE(speech.Said.empty());
    }
    SetCombatLogic(nullptr);
}

// A helicopter shot down while a vehicle hangs on its wire takes the
// vehicle with it.
TEST_F(AircraftTest, DeliveringHelicopterShotDownTakesItsVehicle)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kLifter, 60.0f, 60.0f, 0);
    GUnit& truck = Create("units/Truck.unit", 60.0f, 60.0f);
    const int32 truckIdx = truck.WorldIdx;
    ASSERT_TRUE(heli.StoreUnit(truckIdx));
    heli.DeliveringVehicle = true;
    heli.UnloadAll(true);
    Frames(3);
    ASSERT_EQ(heli.DescendUnitIdx, truckIdx);
    heli.StartDying(-1);
    EXPECT_EQ(World().GetUnit(truckIdx), nullptr);
    EXPECT_FALSE(heli.VehicleDescend);
}

// The assault aeroplane flies its line at full speed, holding fire, and
// keeps its flight height over level ground.
TEST_F(AircraftTest, AssaultPlaneFliesLevelAtItsFlightHeight)
{
    Map();
    GUnit& jet = Create(kStriker, 20.0f, 100.0f, kPi * 0.5f);
    GDriver& driver = DriverOf(jet);
    driver.RefreshAltitude();
    EXPECT_TRUE(jet.HoldFire);
    EXPECT_TRUE(jet.InTheAir);
    EXPECT_NEAR(jet.Pos.y - Ground(jet), 10.0f, 1e-4f);
    Step(40);
    EXPECT_NEAR(jet.Pos.x, 20.0f + 40 * 0.6f, 1e-3f);
    EXPECT_NEAR(jet.Pos.y - Ground(jet), 10.0f, 1e-3f);
}

// Crossing a ridge, the assault aeroplane starts climbing when the ridge
// comes within its ten probes: nine frames of flight plus half its size
// ahead, and never flies into the ground over it.
TEST_F(AircraftTest, AssaultPlaneClimbsNineFramesBeforeARidge)
{
    GWorld& world = Map();
    GField<float>& ground = world.GroundHeights;
    // A wall 20 high from x = 60 to 62 (the field's cells are half units).
    for (int iz = 0; iz < ground.GetHeight(); ++iz)
        for (int ix = 120; ix <= 124; ++ix)
            ground(ix, iz) = 20.0f;
    GUnit& jet = Create(kStriker, 20.0f, 100.0f, kPi * 0.5f);
    DriverOf(jet).RefreshAltitude();
    const float flat = jet.Pos.y;
    float climbAt = -1.0f;
    for (int frame = 0; frame < 120; ++frame)
    {
        const float x = jet.Pos.x;
        Step();
        if (climbAt < 0.0f && jet.Pos.y > flat)
            climbAt = x;
        EXPECT_GE(jet.Pos.y, Ground(jet) - 1e-4f) << frame;
    }
    // Half its size (2) plus nine frames at 0.6 before the wall's foot,
    // less the wall's slope from the height field's sampling.
    const float reach = 2.0f + 9 * 0.6f;
    EXPECT_GT(climbAt, 59.5f - reach - 0.6f - 0.5f);
    EXPECT_LT(climbAt, 60.0f - reach + 0.6f);
}

// The kinds' own fields are saved with the driver and reach the hash: a
// helicopter reloaded mid-climb goes on exactly as the one that was not.
TEST_F(AircraftTest, HelicopterFieldsSurviveASaveMidClimb)
{
    Map();
    GVehicleUnit& heli = FlyingHeli(kHeli, 40.0f, 40.0f, 0);
    heli.Pos.y -= 3.0f;
    Step(4);
    GHelicopterDriver& rotor = Rotor(heli);
    ASSERT_GT(rotor.AscendingGear, 0);
    const uint64 before = WorldStateHash(World());
    const int32 gear = rotor.AscendingGear;
    rotor.AscendingGear = 0;
    EXPECT_NE(WorldStateHash(World()), before) << "the gear is hashed";
    rotor.AscendingGear = gear;

    GStreamBuffer saved;
    heli.SaveState(saved);
    rotor.AscendingGear = 0;
    rotor.DesiredAltitude = 1.0f;
    saved.Seek(0, 0);
    ASSERT_TRUE(heli.LoadState(saved));
    EXPECT_EQ(rotor.AscendingGear, gear);
    EXPECT_EQ(rotor.DesiredAltitude, 6.0f);
    EXPECT_EQ(WorldStateHash(World()), before);
}
} // namespace
