// Drivers: gears, steering, route planning and following, collisions, the
// saved record and determinism, on a world of soldiers, tanks and trucks.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DriverTestSupport.h"
#include "core/io/Stream.h"
#include "game/world/map/Angle.h"
#include "game/world/base/CombatLogic.h"

namespace
{
// Height is left out, so the arrival checks below compare x and z only and a unit's Pos.y cannot
// change a result.
float GroundDistance(const GUnit& unit, float x, float z)
{
    return std::hypot(unit.Pos.x - x, unit.Pos.z - z);
}
} // namespace

// --- Gears ------------------------------------------------------------------

TEST_F(DriverTest, SpeedGearsStepOnceAFrameAndBrakeBeforeReversing)
{
    // World units are 1.5 m and the game runs 20 frames a second, so 36 km/h, or 10 m/s, is
    // 0.333333 units a frame.
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    GDriver& driver = DriverOf(tank);
    driver.Phase = GMovementPhase();
    driver.NeedSpeed = 1.0f;
    // Five gears split the top speed of 0.333333 into steps of 0.066667. NeedSpeed asks for 1.0,
    // far above that, so the sixth entry repeats the fifth: the top gear caps the speed.
    const float expected[] = {0.066667f, 0.133333f, 0.2f, 0.266667f, 0.333333f, 0.333333f};
    for (float speed : expected)
    {
        driver.StepSpeedPhase();
        EXPECT_NEAR(driver.Phase.MoveSpeed, speed, 1e-5f);
    }
    // Ordered backwards: one gear a frame down to 0 before reversing.
    driver.NeedSpeed = -1.0f;
    // The tank starts in gear 5 and loses one gear a step, so speed 0 is reached after exactly
    // five. The limit of 20 only ends the loop if braking fails.
    int frames = 0;
    while (driver.Phase.MoveSpeed > 0.0f && frames < 20)
    {
        driver.MovementStep();
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(driver.Phase.SpeedGear, 0);
    // Only now, standing in gear 0, may the next step engage gear -1. A driver that skipped the
    // stop would already have a negative speed when the loop above ends.
    driver.NeedSpeed = -1.0f;
    driver.MovementStep();
    EXPECT_EQ(driver.Phase.SpeedGear, -1);

    // One gear takes the wanted speed at once.
    driver.GetPrototype()->MaxSpeedGear = 1;
    // The driver is still in reverse gear -1 here. With a single gear there are no steps to pass
    // through, so one call takes it straight to 0.25 forwards.
    driver.NeedSpeed = 0.25f;
    driver.StepSpeedPhase();
    EXPECT_FLOAT_EQ(driver.Phase.MoveSpeed, 0.25f);
}

TEST_F(DriverTest, ThrottleBrakesByTheDistanceOfTheRemainingGears)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    GDriver& driver = DriverOf(tank);
    // This comes to 0.066667 units a frame, the first value in the gear test above. The distances
    // in the table are multiples of it.
    const float step = 36.0f * kKmh / 5.0f; // one gear's speed
    struct Case
    {
        int gear;
        float distance;
        bool brake;
        float forward;
    } cases[] = {
        {3, 3.0f * step + 0.01f, true, 1.0f}, // braking covers g(g-1)/2 = 3 steps
        {3, 3.0f * step - 0.001f, true, 0.0f},
        {1, 0.001f, true, 1.0f},              // g = 1 never brakes early
        {0, 0.001f, true, 1.0f},
        {2, 0.00001f, true, 0.0f},            // on the point
        {5, 0.01f, false, 1.0f},              // no braking asked
    };
    // In gear 3 the tank still rolls 2 + 1 = 3 steps while shifting down, which is 0.2 units. At
    // 0.21 units it keeps the throttle, at 0.199 it lets go. Gear 5 would need 10 steps, about
    // 0.667 units, yet holds full throttle at 0.01 because that case asks for no braking.
    for (const Case& c : cases)
    {
        // The target is given as an offset from tank.Pos, so the phase has to stand on the same
        // spot for the distance in the table to be the one the driver measures.
        driver.Phase.Pos = tank.Pos;
        driver.Phase.SpeedGear = c.gear;
        driver.ComputeThrottle(tank.Pos.x + c.distance, tank.Pos.z, c.brake);
        EXPECT_FLOAT_EQ(tank.Direct_Control_Forward, c.forward) << c.gear << " " << c.distance;
    }
}

// Calls the turn steps directly on hand-set phases. A tracked driver with one spin gear takes the
// wanted rate at once but depends on the sign of the speed, while a wheeled driver's rate is
// proportional to its speed.
TEST_F(DriverTest, TurnRatesByKind)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    GDriver& tracks = DriverOf(tank);
    // One spin gear: no turning while standing, mirrored while reversing.
    tracks.GetPrototype()->MaxSpinGear = 1;
    tracks.Phase = GMovementPhase();
    tracks.NeedTurnSpeed = 0.02f;
    tracks.StepTurnPhase();
    EXPECT_EQ(tracks.Phase.TurnSpeed, 0.0f);
    // The same wanted rate of 0.02 comes out as -0.02, because backing up swaps the side the
    // vehicle swings to.
    tracks.Phase.MoveSpeed = -0.1f;
    tracks.StepTurnPhase();
    EXPECT_FLOAT_EQ(tracks.Phase.TurnSpeed, -0.02f);

    GUnit& truck = Create("units/Truck.unit", 80.0f, 50.0f);
    GDriver& wheels = DriverOf(truck);
    wheels.Phase = GMovementPhase();
    wheels.Phase.TurnGear = 2;
    wheels.Phase.MoveSpeed = 0.2f;
    // With gear 2 of 3, speed 0.2, a wheel base of 2 and 30 degrees of wheel angle the rate is 0.4
    // / 3 / 2 x 0.5236, about 0.0349 radians a frame.
    wheels.ComputeTurnSpeed();
    // TurnGear x MoveSpeed / MaxSpinGear / Wheel_Base x MaxWheelAngle.
    EXPECT_NEAR(wheels.Phase.TurnSpeed, 2.0f * 0.2f / 3.0f / 2.0f * 30.0f * kDeg, 1e-6f);
    // Speed is a factor of the formula, so a standing truck cannot turn even with its turn gear
    // still at 2.
    wheels.Phase.MoveSpeed = 0.0f;
    wheels.ComputeTurnSpeed();
    EXPECT_EQ(wheels.Phase.TurnSpeed, 0.0f);
}

// After a turn the boat's new velocity is its speed along the new heading plus a share of the old
// velocity's sideways part. A factor of 0 removes the drift entirely; 0.5 keeps half of it.
TEST_F(DriverTest, BoatDriftsAlongItsOldCourseByItsStrafeFactor)
{
    Map();
    GPVehicleUnit& boatKind = Prototypes.Add<GPVehicleUnit>("units/Boat.unit", 3.0f);
    boatKind.UnitType = UNITTYPE_BOAT;
    auto* hull = new GPBoatDriver();
    hull->MaxMoveSpeed = 0.3f;
    hull->MaxSpeedGear = 1;
    hull->MaxSpinGear = 3;
    hull->TurnFactor = 0.5f;
    boatKind.Drivers.Add(hull);
    for (float strafe : {0.0f, 0.5f})
    {
        // The boats read the factor from the shared prototype, so changing it here is enough for
        // the boat made in this pass.
        hull->StrafeFactor = strafe;
        GUnit& boat = Create("units/Boat.unit", 100.0f, 100.0f);
        GDriver& driver = DriverOf(boat);
        driver.Phase = GMovementPhase();
        driver.Phase.Speed = GVector3(0.0f, 0.0f, 0.3f); // along +z
        driver.Phase.MoveSpeed = 0.3f;
        driver.Phase.TurnSpeed = 0.5f;
        driver.SetPosDirFromSpeedValues();
        // The phase turns by TurnSpeed before the velocity is rebuilt, so the heading is already
        // 0.5 radians off +z. Heading 0 points along +z and positive angles turn towards +x.
        const GVector3 heading(std::sin(0.5f), 0.0f, std::cos(0.5f));
        const GVector3 wanted = heading * 0.3f;
        // Subtracting the part along the new heading leaves the sideways rest, here about (-0.126,
        // 0.069) in x and z. With factor 0.5 the velocity becomes (0.144 - 0.063, 0.263 + 0.034),
        // about (0.081, 0.298).
        const GVector3 drift = (GVector3(0.0f, 0.0f, 0.3f) - heading * heading.Dot(GVector3(0.0f, 0.0f, 0.3f))) * strafe;
        EXPECT_NEAR(driver.Phase.Speed.x, wanted.x + drift.x, 1e-5f) << strafe;
        EXPECT_NEAR(driver.Phase.Speed.z, wanted.z + drift.z, 1e-5f) << strafe;
        // TurnGear x MoveSpeed / MaxSpinGear x TurnFactor.
        driver.Phase.TurnGear = 3;
        // Full turn gear 3 of 3 at speed 0.3 with TurnFactor 0.5 gives 0.15 radians a frame.
        driver.ComputeTurnSpeed();
        EXPECT_NEAR(driver.Phase.TurnSpeed, 3.0f * 0.3f / 3.0f * 0.5f, 1e-6f);
    }
}

// The wanted heading lies to the right, so an unmirrored turn is 1 and a mirrored one -1. A
// reversing tank mirrors it; a reversing helicopter does so only while its turn gear is 0.
TEST_F(DriverTest, ReversingMirrorsSteeringExceptForEngagedHelicopters)
{
    Map();
    GPVehicleUnit& heliKind = Prototypes.Add<GPVehicleUnit>("units/Heli.unit", 4.0f);
    heliKind.UnitType = UNITTYPE_TRANSPORT_HELICOPTER;
    auto* rotor = new GPTurnInPlaceDriver();
    rotor->MaxSpinSpeed = 0.05f;
    rotor->MaxSpinGear = 3;
    heliKind.Drivers.Add(rotor);
    struct Case
    {
        const char* unit;
        int turnGear;
        float turn;
    } cases[] = {{"units/Tank.unit", 1, -1.0f}, {"units/Heli.unit", 1, 1.0f}, {"units/Heli.unit", 0, -1.0f}};
    for (const Case& c : cases)
    {
        GUnit& unit = Create(c.unit, 60.0f, 60.0f);
        GDriver& driver = DriverOf(unit);
        driver.Phase = GMovementPhase();
        // A negative speed is what makes the driver count as reversing. It is set by hand, so no
        // order or earlier step is needed.
        driver.Phase.MoveSpeed = -0.1f;
        driver.Phase.TurnGear = c.turnGear;
        driver.SteerTowardsHeading(1.0f);
        EXPECT_EQ(unit.Direct_Control_Turn, c.turn) << c.unit << " gear " << c.turnGear;
    }
}

TEST_F(DriverTest, VehiclesReverseToPointsJustBehindThem)
{
    Map();
    // Tank: UnitLength 5 plus TurnRadius 36 km/h / 45 deg/s.
    struct Case
    {
        const char* unit;
        float x, z;
        bool backward;
    } cases[] = {
        {"units/Tank.unit", 50.0f, 45.0f, true},    // 5 units straight behind
        {"units/Tank.unit", 50.0f, -50.0f, false},  // far behind: turn round
        {"units/Tank.unit", 53.0f, 50.0f, false},   // 90 degrees off
        {"units/Soldier.unit", 50.0f, 49.0f, false}, // infantry never
    };
    for (const Case& c : cases)
    {
        GUnit& unit = Create(c.unit, 50.0f, 50.0f);
        Order(unit, c.x, c.z);
        // The choice is made when the order is given, so no Step is needed before reading it. The
        // assertion guards the dereference on the next line.
        ASSERT_NE(DriverOf(unit).GetMoveTarget(), nullptr);
        EXPECT_EQ(DriverOf(unit).GetMoveTarget()->MoveBackward, c.backward) << c.unit << " " << c.x << "," << c.z;
        // The next case starts on the same spot, so the old unit has to leave the world first.
        World().RemoveUnit(unit.WorldIdx);
    }
}

// --- Driving to a point -----------------------------------------------------

TEST_F(DriverTest, EachKindDrivesToItsPointAndStops)
{
    // The accepted miss distance grows from soldier to tank to truck, since the vehicles turn and
    // brake less sharply than a man on foot.
    Map();
    struct Case
    {
        const char* unit;
        float x, z;
        int frames;
        float within;
    } cases[] = {
        {"units/Soldier.unit", 70.0f, 80.0f, 800, 1.0f},
        {"units/Tank.unit", 110.0f, 60.0f, 800, 1.5f},
        {"units/Truck.unit", 90.0f, 120.0f, 800, 2.0f},
    };
    for (const Case& c : cases)
    {
        GUnit& unit = Create(c.unit, 50.0f, 50.0f);
        Order(unit, c.x, c.z);
        ASSERT_TRUE(StepUntilArrived(unit, c.frames)) << c.unit;
        EXPECT_LT(GroundDistance(unit, c.x, c.z), c.within) << c.unit;
        // Arriving only ends the order. The extra frames give the unit time to shift down to gear
        // 0 and fall back to the idle state.
        Step(30);
        EXPECT_EQ(unit.MoveSpeed, 0.0f) << c.unit;
        EXPECT_EQ(unit.SpeedGear, 0) << c.unit;
        EXPECT_EQ(unit.MoveState, MOVESTATE_IDLE) << c.unit;
        // The parcel grid follows the unit.
        int32 range[4];
        // A radius of 0 asks for the parcels around the point alone; entries 0 and 2 then serve as
        // the two coordinates of the parcel the unit must be listed in.
        World().GetParcelRange(unit.Pos.x, unit.Pos.z, 0.0f, range);
        EXPECT_TRUE(World().IsUnitInParcel(range[0], range[2], unit.WorldIdx)) << c.unit;
        World().RemoveUnit(unit.WorldIdx);
    }
}

// A tank turns in place when its point is well off the heading, so its direction changes before
// its position does.
TEST_F(DriverTest, TankTurnsOnTheSpotBeforeSettingOff)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    Order(tank, 100.0f, 50.0f); // 90 degrees to the right
    Step(3);
    EXPECT_NE(tank.Dir, 0.0f);
    // Even the first gear moves it 0.067 units a frame, so staying within 0.01 after three steps
    // means that no gear was engaged.
    EXPECT_LT(GroundDistance(tank, 50.0f, 50.0f), 0.01f);
    ASSERT_TRUE(StepUntilArrived(tank, 800));
    EXPECT_NEAR(tank.Dir, 1.5707964f, 0.05f);
    EXPECT_LT(GroundDistance(tank, 100.0f, 50.0f), 1.5f);
}

// The point lies about 27 degrees to the right of the starting heading, but the final heading of
// -2 radians is about -115 degrees. Reaching the point is therefore not enough, and a truck, which
// cannot turn while standing, needs room and time to manoeuvre, hence the 3000 frames.
TEST_F(DriverTest, PointWithDirectionFinishesOnItsHeading)
{
    Map();
    for (const char* name : {"units/Soldier.unit", "units/Tank.unit", "units/Truck.unit"})
    {
        GUnit& unit = Create(name, 50.0f, 50.0f);
        OrderPointAndDir(unit, 60.0f, 70.0f, -2.0f);
        ASSERT_TRUE(StepUntilArrived(unit, 3000)) << name;
        // GAngle::Distance measures around the circle, so a unit ending at 4.283 radians, the same
        // heading as -2, still counts as on target.
        EXPECT_LE(GAngle::Distance(unit.Dir, -2.0f), 10.0f * kDeg) << name;
        World().RemoveUnit(unit.WorldIdx);
    }
}

// For a short hop a walker keeps its heading and steps sideways. The direction must stay exactly
// 0, and the tight 0.01 limit shows that it lands on the point itself.
TEST_F(DriverTest, WalkerStrafesAShortHopSideways)
{
    Map();
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    Order(soldier, 50.0f + 4.0f / 3.0f, 50.0f); // 2 m to the right
    Step();
    EXPECT_TRUE(DriverOf(soldier).StrafeToTarget);
    ASSERT_TRUE(StepUntilArrived(soldier, 200));
    EXPECT_EQ(soldier.Dir, 0.0f);
    EXPECT_LT(GroundDistance(soldier, 50.0f + 4.0f / 3.0f, 50.0f), 0.01f);
}

// --- Route planning ---------------------------------------------------------

TEST_F(DriverTest, LongOrdersAreCutIntoStretches)
{
    Map();
    // 30 m; a cut closer than two turning radii to the leg's end gives way
    // to the end.
    const float tankTurn = DriverOf(Create("units/Tank.unit", 200.0f, 200.0f)).GetPrototype()->TurnRadius;
    struct Case
    {
        const char* unit;
        float stretch;
    } cases[] = {{"units/Soldier.unit", 20.0f}, {"units/Tank.unit", 20.0f + 2.0f * tankTurn}};
    // The order is 66.67 units long and cuts fall every 20 units, at z = 40, 60 and 80. The
    // soldier keeps all three. For the tank the cut at 80 is 6.67 units from the end at 86.67,
    // less than two turning radii of about 17, so its last stretch runs from 60 to the end.
    for (const Case& c : cases)
    {
        GUnit& unit = Create(c.unit, 20.0f, 20.0f);
        Order(unit, 20.0f, 20.0f + 200.0f / 3.0f); // 100 m
        Step();
        const GDriver& driver = DriverOf(unit);
        ASSERT_GE(driver.GlobalRoutePoints.GetCount(), 3) << c.unit;
        // Holds the end of the previous stretch. Points that do not end a stretch are passed over,
        // so the length is measured from end to end and not between neighbouring points.
        GVector2 previous(20.0f, 20.0f);
        for (const GGlobalRoutePoint& point : driver.GlobalRoutePoints)
        {
            if (point.LocalRouteEnd)
            {
                EXPECT_LE((point.Pos - previous).Length(), c.stretch + 1e-3f) << c.unit;
                previous = point.Pos;
            }
        }
        EXPECT_TRUE(driver.GlobalRoutePoints[driver.GlobalRoutePoints.GetCount() - 1].LocalRouteEnd);
        // The local route covers only the first stretch.
        ASSERT_EQ(driver.LocalRoutePoints.GetCount(), 1);
        // Route points are two-dimensional and their y holds the world z. The first stretch runs
        // from z = 20 to 40.
        EXPECT_NEAR(driver.LocalRoutePoints[0].Point.y, 40.0f, 1e-3f);
        World().RemoveUnit(unit.WorldIdx);
    }
}

// A local route search begun while another is under way (from inside the
// route services' free-space query for one of its points) leaves the first
// search's lists alone: each route and each search's blockers come out as
// the search gives them on its own.
TEST_F(DriverTest, ALocalRouteSearchInsideAnotherKeepsItsOwnLists)
{
    Map();
    GUnit& first = Create("units/Soldier.unit", 20.0f, 20.0f);
    GUnit& second = Create("units/Soldier.unit", 60.0f, 20.0f);
    // Stands close to the first soldier's line and far from the second's, so that the two searches
    // get different blockers and a mixed-up list would show.
    const GUnit& near = Create("units/Soldier.unit", 21.0f, 24.0f);
    Order(first, 20.0f, 80.0f);
    Order(second, 60.0f, 80.0f);
    // One step plans the global routes, from which the direct calls to FindLocalRoute below start.
    Step();
    // A route's points and the blockers its search was given.
    struct Outcome
    {
        std::vector<std::pair<float, float>> Points;
        std::vector<int32> Blockers;
    };
    // Copies the points and blockers out at once, because the next search writes over the driver's
    // route and over Routes.LastBlockers.
    const auto search = [this](GUnit& unit)
    {
        Outcome outcome;
        EXPECT_TRUE(DriverOf(unit).FindLocalRoute(0));
        for (const GLocalRoutePoint& point : DriverOf(unit).LocalRoutePoints)
            outcome.Points.emplace_back(point.Point.x, point.Point.y);
        for (int32 index : Routes.LastBlockers)
            outcome.Blockers.push_back(index);
        return outcome;
    };
    const Outcome firstAlone = search(first);
    const Outcome secondAlone = search(second);
    // These checks make the comparison below meaningful: if the results were empty or alike, lists
    // spilling from one search into the other would go unnoticed.
    ASSERT_FALSE(firstAlone.Points.empty());
    EXPECT_NE(firstAlone.Points, secondAlone.Points);
    EXPECT_NE(std::find(firstAlone.Blockers.begin(), firstAlone.Blockers.end(), near.WorldIdx),
              firstAlone.Blockers.end());
    Outcome secondNested;
    // The hook runs the second search from inside the first one's free-space query. It is used up
    // by that query, so finding it empty afterwards proves that the nested search took place.
    Routes.DuringNextEmptySpace = [&] { secondNested = search(second); };
    const Outcome firstOuter = search(first);
    EXPECT_FALSE(Routes.DuringNextEmptySpace);
    EXPECT_EQ(secondNested.Points, secondAlone.Points);
    EXPECT_EQ(secondNested.Blockers, secondAlone.Blockers);
    EXPECT_EQ(firstOuter.Points, firstAlone.Points);
    EXPECT_EQ(firstOuter.Blockers, firstAlone.Blockers);
}

// A boat's stretches are 100 m long: a 95 m order is one stretch, which
// the local route covers to its end.
TEST_F(DriverTest, ABoatsOrderIsOneStretchUpTo100Metres)
{
    Map();
    GPVehicleUnit& boatKind = Prototypes.Add<GPVehicleUnit>("units/Boat.unit", 3.0f);
    boatKind.UnitType = UNITTYPE_BOAT;
    auto* hull = new GPBoatDriver();
    hull->MaxMoveSpeed = 0.3f;
    hull->MaxSpeedGear = 1;
    hull->MaxSpinGear = 3;
    hull->TurnFactor = 0.5f;
    boatKind.Drivers.Add(hull);
    GUnit& boat = Create("units/Boat.unit", 20.0f, 20.0f);
    // At 1.5 m a unit, 95 m is 63.33 units, just below the boat's limit of 66.67. A ground unit
    // would have its first cut after 20 units.
    const float goal = 20.0f + 190.0f / 3.0f; // 95 m
    Order(boat, 20.0f, goal);
    Step();
    const GDriver& driver = DriverOf(boat);
    int stretches = 0;
    for (const GGlobalRoutePoint& point : driver.GlobalRoutePoints)
        stretches += point.LocalRouteEnd ? 1 : 0;
    EXPECT_EQ(stretches, 1);
    ASSERT_GE(driver.LocalRoutePoints.GetCount(), 1);
    EXPECT_NEAR(driver.LocalRoutePoints[driver.LocalRoutePoints.GetCount() - 1].Point.y, goal, 1e-3f);
}

// The goal lies behind a box and the route graph is made to fail, so the planner moves the goal
// back along the line to a free point in front of the box. The tank then drives there instead of
// refusing the order.
TEST_F(DriverTest, UnreachablePointEndsAtTheFarthestFreePoint)
{
    Map();
    Routes.AddBox(40.0f, 80.0f, 60.0f, 90.0f);
    Routes.GraphFails = true;
    // The player who clicked hears "CantMove".
    struct HeardSpeech : GCombatLogicWithoutGame
    {
        std::vector<std::pair<int32, std::string>> Said;
        void PlaySpeech(int32 unit, const char* event) override { Said.emplace_back(unit, event); }
    } speech;
    SetCombatLogic(&speech);
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    // Targets are reference counted. The driver holds its own reference after SetTarget, so the
    // Release below gives up only the one from creating it.
    GTarget* target = new GTarget(TARGET_TASK_MOVE);
    target->SetPoint(GPoint3(50.0f, 0.0f, 120.0f));
    target->MouseTarget = true;
    DriverOf(tank).SetTarget(target);
    target->Release();
    Step();
    // Taken out before the assertion further down, which can leave the function early; the global
    // pointer would otherwise outlive the local object.
    SetCombatLogic(nullptr);
    const GDriver& driver = DriverOf(tank);
    EXPECT_TRUE(driver.IteratedGlobalTargetPointFound);
    EXPECT_EQ(driver.GlobalRouteTargetPoint.x, 50.0f);
    // The new goal must keep at least 2 units clear of the box edge at z = 80, room for the tank's
    // hull, yet lie no more than 10 units short of it.
    EXPECT_LT(driver.GlobalRouteTargetPoint.y, 80.0f - 2.0f);
    EXPECT_GT(driver.GlobalRouteTargetPoint.y, 80.0f - 10.0f);
    EXPECT_EQ(speech.Said, (std::vector<std::pair<int32, std::string>>{{tank.WorldIdx, "CantMove"}}));
    ASSERT_TRUE(StepUntilArrived(tank, 800));
    EXPECT_LT(tank.Pos.z, 80.0f - 2.0f);
}

// Each failed local search counts up. The order survives eleven failures and is dropped at the
// twelfth, together with the global route.
TEST_F(DriverTest, TwelveLocalFailuresDropTheOrderElevenDoNot)
{
    Map();
    Routes.LocalFailsAlways = true;
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    Order(soldier, 80.0f, 50.0f);
    GDriver& driver = DriverOf(soldier);
    int searchFrames = 0;
    int lastSearches = 0;
    std::vector<uint32> frames;
    while (driver.GetMoveTarget() != nullptr && frames.size() < 20)
    {
        Step();
        // Notes a frame only when the search count has grown, so the list holds the frames in
        // which a search ran and not every frame stepped.
        if (Routes.LocalSearches != lastSearches)
        {
            frames.push_back(Logic.Frame);
            lastSearches = Routes.LocalSearches;
            ++searchFrames;
            if (frames.size() == 11)
            {
                EXPECT_NE(driver.GetMoveTarget(), nullptr);
            }
        }
    }
    ASSERT_EQ(frames.size(), 12u);
    // The first search runs at once, the retries once a second.
    for (size_t i = 2; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i] - frames[i - 1], 20u); // retried once a second
        EXPECT_EQ((frames[i] + uint32(soldier.WorldIdx)) % 20u, 0u);
    }
    EXPECT_EQ(driver.GetMoveTarget(), nullptr);
    EXPECT_EQ(driver.GlobalRoutePoints.GetCount(), 0);
    EXPECT_NE(Log().find(" WorldIdx:0 No Local Route Found: 11. try"), std::string::npos);
    EXPECT_NE(Log().find(" WorldIdx:0 No Local Route Found! Give Up!"), std::string::npos);
}

TEST_F(DriverTest, ABlockedUnitFindsItsRouteAgainAfterAFailure)
{
    Map();
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    // Step moves the frame number on before the drivers run, so the failure has to be set for the
    // next frame and not the current one.
    Routes.LocalFailFrames = {Logic.Frame + 1};
    Order(soldier, 60.0f, 50.0f);
    Step();
    EXPECT_EQ(DriverOf(soldier).NoLocalRouteCounter, 1);
    EXPECT_TRUE(StepUntilArrived(soldier, 400));
    EXPECT_LT(GroundDistance(soldier, 60.0f, 50.0f), 1.0f);
}

// --- Route following --------------------------------------------------------

TEST_F(DriverTest, AUnitThatMakesNoHeadwayIsMarkedStuckAndSearchesAgain)
{
    Map();
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    Order(soldier, 80.0f, 50.0f);
    Step();
    GDriver& driver = DriverOf(soldier);
    const int searches = Routes.LocalSearches;
    // Starts at 1 to include the step taken above. The unit counts as stuck after 62 steps without
    // headway, a little over three seconds, and being marked causes exactly one new search.
    int steps = 1;
    // Held in place: the unit is put back every frame.
    while (!driver.Stucked && steps < 100)
    {
        soldier.Pos = GPoint3(50.0f, 0.0f, 50.0f);
        Step();
        ++steps;
    }
    EXPECT_EQ(steps, 62);
    EXPECT_EQ(Routes.LocalSearches, searches + 1);
}

// When the way ahead is blocked and the new route starts well off the heading, a truck, which
// cannot turn on the spot, puts its order aside for a turn towards the new direction and takes it
// up again afterwards.
TEST_F(DriverTest, ABlockedTruckWithItsPointOffTheHeadingStartsAThreePointTurn)
{
    Map();
    GUnit& truck = Create("units/Truck.unit", 50.0f, 50.0f);
    Order(truck, 50.0f, 120.0f);
    Step(5);
    GDriver& driver = DriverOf(truck);
    ASSERT_GT(truck.MoveSpeed, 0.0f);
    // A wall ahead; the new route bends 30 degrees off the heading.
    const float z = truck.Pos.z;
    Routes.AddBox(45.0f, z + 2.0f, 55.0f, z + 3.0f);
    // The bend is 0.5236 radians, or 30 degrees: 5 units to the side and 8.66 ahead. The same
    // angle is expected as the Dir of the turning target below.
    Routes.Detour = {GPoint2(truck.Pos.x + 10.0f * std::sin(0.5236f), z + 10.0f * std::cos(0.5236f))};
    // The periodic check runs on the next frame.
    while ((Logic.Frame + 1 + uint32(truck.WorldIdx)) % 10 != 0)
        ++Logic.Frame;
    // Kept so that the interrupted target can be compared by identity: the truck must resume this
    // very order and not a copy.
    GTarget* order = driver.GetMoveTarget();
    Step();
    ASSERT_NE(driver.GetMoveTarget(), nullptr);
    EXPECT_EQ(driver.GetMoveTarget()->Type, TARGET_TYPE_DIR);
    EXPECT_NEAR(driver.GetMoveTarget()->Dir, 0.5236f, 0.05f);
    EXPECT_EQ(truck.InterruptedMoveTarget, order);
    // The turn ends and the order carries on to its point.
    Routes.Detour.clear();
    // Removes the wall, leaving the straight way to the original point open again.
    Routes.Blocks.Reset(256, 256);
    ASSERT_TRUE(StepUntilArrived(truck, 2000));
    EXPECT_LT(GroundDistance(truck, 50.0f, 120.0f), 2.0f);
}

TEST_F(DriverTest, AMovingTargetUnitIsChasedOnceItMovedFarEnough)
{
    Map();
    GUnit& chaser = Create("units/Tank.unit", 50.0f, 50.0f);
    struct Case
    {
        GTargetTask task;
        float startZ; // the target's distance decides the allowance
        float moveBy;
        bool replanned;
    } cases[] = {
        {TARGET_TASK_ATTACK_MOVE, 58.0f, 3.0f, false}, {TARGET_TASK_ATTACK_MOVE, 58.0f, 3.5f, true},  // < 15 m: 5 m
        {TARGET_TASK_ATTACK_MOVE, 62.0f, 6.5f, false}, {TARGET_TASK_ATTACK_MOVE, 62.0f, 7.0f, true},  // 10 m
        {TARGET_TASK_ATTACK_MOVE, 75.0f, 9.8f, false}, {TARGET_TASK_ATTACK_MOVE, 75.0f, 10.2f, true}, // 15 m
        // A move onto a unit follows it once it moved more than the two
        // sizes added.
        {TARGET_TASK_MOVE, 75.0f, 7.8f, false}, {TARGET_TASK_MOVE, 75.0f, 8.2f, true},
    };
    // Each pair sits just either side of an allowance. A target 8 units away is at 12 m and may
    // move 5 m, or 3.33 units; at 12 units it may move 10 m, or 6.67; at 25 units 15 m, or 10. For
    // the plain move the bound lies between 7.8 and 8.2 units.
    for (const Case& c : cases)
    {
        GUnit& prey = Create("units/Tank.unit", 50.0f, c.startZ);
        // With no active driver the prey stays where it is put, so its only movement is the one
        // made below.
        prey.ActiveDriver = -1;
        prey.SeenByPlayer[0] = true;
        GTarget* target = new GTarget(c.task);
        target->SetUnit(prey.WorldIdx);
        GDriver& driver = DriverOf(chaser);
        driver.SetTarget(target);
        target->Release();
        ASSERT_EQ(driver.GetMoveTarget(), target);
        // The chaser is put back before both steps, since its own driving would change the
        // distance that decides the allowance.
        chaser.Pos = GPoint3(50.0f, 0.0f, 50.0f);
        Step();
        const int searches = Routes.LocalSearches;
        const GPoint3 previous = prey.Pos;
        prey.Pos.x += c.moveBy;
        // Writing to Pos directly does not touch the parcel grid, so the grid has to be told the
        // old position to move the unit to its new parcel.
        World().UpdateUnitOnParcel(prey.WorldIdx, previous);
        chaser.Pos = GPoint3(50.0f, 0.0f, 50.0f);
        Step();
        EXPECT_EQ(Routes.LocalSearches > searches, c.replanned) << c.startZ << " by " << c.moveBy;
        World().RemoveUnit(prey.WorldIdx);
    }
}

// --- Collision --------------------------------------------------------------

TEST_F(DriverTest, OverlappingSoldiersArePushedApartToTheirRadiiPlusClearance)
{
    Map();
    struct Case
    {
        float dx, dz;
        bool warned;
        GVector2 along; // the direction the mover is pushed out in
    } cases[] = {
        {0.2f, 0.1f, false, GVector2(0.894427f, 0.447214f)},
        {0.0f, 0.0f, true, GVector2(1.0f, 0.0f)},     // nudged along x first
        {0.0004f, 0.0f, false, GVector2(0.0f, 1.0f)}, // too close for a direction: the mover's heading
    };
    // Each soldier has a radius of 1/3, so any overlap ends at 2/3 + 0.005 = 0.6717 units apart.
    // The offset (0.2, 0.1) has length 0.2236, which gives the push direction (0.894, 0.447).
    // Offset 0.0004 is not the same position, so no warning is logged, but it is too short to give
    // a direction.
    for (const Case& c : cases)
    {
        GUnit& standing = Create("units/Soldier.unit", 100.0f, 100.0f);
        standing.ActiveDriver = -1;
        GUnit& mover = Create("units/Soldier.unit", 100.0f, 99.0f);
        GDriver& driver = DriverOf(mover);
        driver.Phase = GMovementPhase();
        driver.Phase.Pos = GPoint3(100.0f + c.dx, 0.0f, 100.0f + c.dz);
        driver.Phase.Dir = mover.Dir;
        // Later searches start from this mark, so a warning logged by an earlier case is not found
        // again.
        const size_t logged = Log().size();
        driver.ResolveCollisions();
        const float apart = std::hypot(driver.Phase.Pos.x - 100.0f, driver.Phase.Pos.z - 100.0f);
        EXPECT_NEAR(apart, 2.0f / 3.0f + 0.005f, 1e-4f) << c.dx << "," << c.dz;
        EXPECT_NEAR((driver.Phase.Pos.x - 100.0f) / apart, c.along.x, 1e-3f) << c.dx << "," << c.dz;
        EXPECT_NEAR((driver.Phase.Pos.z - 100.0f) / apart, c.along.y, 1e-3f) << c.dx << "," << c.dz;
        EXPECT_TRUE(driver.LastCollided);
        EXPECT_EQ(Log().find("Same Unit Position", logged) != std::string::npos, c.warned) << c.dx;
        World().RemoveUnit(standing.WorldIdx);
        World().RemoveUnit(mover.WorldIdx);
    }
}

TEST_F(DriverTest, SoldiersAndVehicleFootprints)
{
    // The same overlap has three outcomes, decided by whether the vehicle is moving and whether
    // the soldier was already inside its footprint before this step.
    Map();
    GUnit& tank = Create("units/Tank.unit", 100.0f, 100.0f);
    GUnit& soldier = Create("units/Soldier.unit", 100.0f, 101.0f); // inside the footprint
    GDriver& driver = DriverOf(soldier);

    // Inside a moving vehicle's footprint he is left alone.
    tank.MoveState = MOVESTATE_MOVING;
    driver.Phase = GMovementPhase();
    driver.Phase.Pos = GPoint3(100.05f, 0.0f, 101.0f);
    driver.ResolveCollisions();
    EXPECT_EQ(driver.GetMoveTarget(), nullptr);

    // Inside a standing one he is asked to step aside.
    tank.MoveState = MOVESTATE_IDLE;
    // Set again because the previous call may have changed the phase; the only intended difference
    // from the case above is the tank's state.
    driver.Phase.Pos = GPoint3(100.05f, 0.0f, 101.0f);
    driver.ResolveCollisions();
    ASSERT_NE(driver.GetMoveTarget(), nullptr);
    EXPECT_EQ(driver.GetMoveTarget()->Task, TARGET_TASK_MOVE_PRIORITY);
    EXPECT_EQ(driver.GetMoveTarget()->UnitIdx, tank.WorldIdx);

    // Walking into it from outside he slides along its side.
    soldier.Pos = GPoint3(103.0f, 0.0f, 100.0f);
    // The unit's own position is now outside while the phase lies inside. The limit is half the
    // tank's width of 3 plus the soldier's radius, 1.833 units, so at 1.5 from the centre line he
    // is pushed out to x = 101.833 or beyond.
    driver.Phase.Pos = GPoint3(101.5f, 0.0f, 100.2f);
    driver.Phase.Dir = soldier.Dir;
    driver.ResolveCollisions();
    EXPECT_GE(driver.Phase.Pos.x, 100.0f + (3.0f + 2.0f / 3.0f) * 0.5f);
}

TEST_F(DriverTest, AVehicleRunsOverEnemySoldiersAndAsksFriendsToStepAside)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 100.0f, 100.0f, 0.0f, 0);
    GUnit& enemy = Create("units/Soldier.unit", 100.0f, 102.0f, 0.0f, 1);
    GUnit& friendly = Create("units/Soldier.unit", 101.0f, 102.0f, 0.0f, 0);
    GDriver& driver = DriverOf(tank);
    driver.Phase = GMovementPhase();
    // The hull reaches 2.5 units ahead and 1.5 to each side, so at z = 100.5 it covers both
    // soldiers, at x = 100 and 101. The last argument of Create sets the player, and that alone
    // decides who is run over.
    driver.Phase.Pos = GPoint3(100.0f, 0.0f, 100.5f);
    driver.ResolveCollisions();
    const std::string log = Log();
    EXPECT_TRUE(enemy.Dying);
    EXPECT_FALSE(friendly.Dying);
    const GTarget* aside = DriverOf(friendly).GetMoveTarget();
    ASSERT_NE(aside, nullptr);
    EXPECT_EQ(aside->Task, TARGET_TASK_MOVE_PRIORITY);
    // Neither blocks the tank.
    EXPECT_FLOAT_EQ(driver.Phase.Pos.z, 100.5f);
}

TEST_F(DriverTest, ObstacleEdgesStopAndSlideAUnit)
{
    Map();
    Routes.AddBox(60.0f, 40.0f, 70.0f, 60.0f);
    GUnit& soldier = Create("units/Soldier.unit", 59.0f, 50.0f);
    GDriver& driver = DriverOf(soldier);
    driver.Phase = GMovementPhase();
    // The man's edge would be at 60.133, inside the box that starts at x = 60. The resolved centre
    // must lie at least his radius before it, at 59.667 or less.
    driver.Phase.Pos = GPoint3(59.8f, 0.0f, 50.3f); // into the wall
    driver.Phase.Dir = 1.2f;
    driver.ResolveCollisions();
    EXPECT_LE(driver.Phase.Pos.x, 60.0f - 1.0f / 3.0f + 1e-4f);
    EXPECT_TRUE(driver.LastCollided);
}

// --- Saved record and determinism -------------------------------------------

TEST_F(DriverTest, TheDriverRecordRoundTripsThroughItsChunk)
{
    Map();
    GUnit& truck = Create("units/Truck.unit", 50.0f, 50.0f);
    Order(truck, 120.0f, 140.0f);
    // Gives the driver a route, gears and counters to save; a record of default values would
    // compare equal even if nothing had been read.
    Step(25);
    GDriver& driver = DriverOf(truck);
    ASSERT_GT(driver.GlobalRoutePoints.GetCount(), 0);
    GStreamBuffer stream;
    GRTTI::WriteChunk(&stream, driver, GRTTIUnits());

    // Made at another place and without an order, so a matching hash can only come from the values
    // read out of the chunk.
    GUnit& copy = Create("units/Truck.unit", 10.0f, 10.0f);
    // Writing leaves the stream at its end, so it has to go back to the start before the record
    // can be read.
    stream.Seek(0, 0);
    GRTTI::ReadChunk(&stream, DriverOf(copy), GRTTIUnits());
    GMD5Context a, b;
    MD5Init(&a);
    MD5Init(&b);
    driver.AddToHash(a);
    DriverOf(copy).AddToHash(b);
    EXPECT_EQ(MD5::DigestKey64(&a), MD5::DigestKey64(&b));
    EXPECT_EQ(DriverOf(copy).GlobalRoutePoints.GetCount(), driver.GlobalRoutePoints.GetCount());
    EXPECT_EQ(DriverOf(copy).Phase.SpeedGear, driver.Phase.SpeedGear);
}

TEST_F(DriverTest, SameOrdersGiveTheSameHashesAndARestoredDriverCarriesOn)
{
    // The crowd's many contacts would fill a detailed log.
    GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 1);
    const char* kinds[] = {"units/Soldier.unit", "units/Tank.unit", "units/Truck.unit"};
    // Plays the same battle from a new world and collects one hash per frame. A restoreAt of -1
    // matches no frame and so gives an undisturbed run.
    auto run = [&](int frames, int restoreAt, std::vector<uint64>& hashes) {
        Made.reset();
        GWorld& world = WorldWithMap(512, 512);
        // Units stamp the frame they are made in into their records.
        Logic.Frame = 1000;
        // 500 soldiers, 300 tanks and 200 trucks on a grid; crossing orders
        // make the crowd meet in the middle.
        for (int i = 0; i < 1000; ++i)
        {
            // The grid has 40 columns 12 units apart and 25 rows 19 apart. The orders mirror x and
            // reverse z, so the unit from x = 16 heads for 496 and the one from 484 for 28.
            const char* kind = kinds[i < 500 ? 0 : (i < 800 ? 1 : 2)];
            GUnit& unit = Create(kind, 16.0f + float(i % 40) * 12.0f, 16.0f + float(i / 40) * 19.0f);
            Order(unit, 512.0f - unit.Pos.x, 500.0f - unit.Pos.z * 0.8f);
        }
        for (int frame = 0; frame < frames; ++frame)
        {
            if (frame == restoreAt)
            {
                // Save every driver's record and read it back in place.
                for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
                    if (GUnit* unit = world.GetUnit(i))
                    {
                        GStreamBuffer stream;
                        GRTTI::WriteChunk(&stream, DriverOf(*unit), GRTTIUnits());
                        stream.Seek(0, 0);
                        GDriver& driver = DriverOf(*unit);
                        // Wiped before reading, so that phase and local route must come back from
                        // the stream. If either were missing from the record, the hashes after
                        // frame 300 would differ from the undisturbed run.
                        driver.Phase = GMovementPhase();
                        driver.LocalRoutePoints.Clear();
                        GRTTI::ReadChunk(&stream, driver, GRTTIUnits());
                    }
            }
            Step();
            // The units' whole records every 50 frames and the last.
            hashes.push_back(WorldStateHash(world, frame % 50 == 49 || frame == frames - 1));
        }
    };
    std::vector<uint64> first, second, restored;
    run(600, -1, first);
    run(600, -1, second);
    run(600, 300, restored);
    // Comparing the whole lists finds the first frame that differs, where a comparison of final
    // states could miss a difference that evened out later.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, restored);
    // The units did move.
    EXPECT_NE(first.front(), first.back());
}

// --- Named paths ------------------------------------------------------------

namespace
{
// Aims the target at a node of a named path instead of a point. As with the other orders, the
// reference from creating it is released once the driver has the target.
void OrderPath(GUnit& unit, int32 path, int32 node)
{
    GTarget* target = new GTarget(TARGET_TASK_MOVE);
    target->SetPathPoint(path, node);
    unit.GetActiveDriver()->SetTarget(target);
    target->Release();
}
} // namespace

TEST_F(DriverTest, APatrolFollowsItsPathNodeByNode)
{
    Map();
    const int32 path = AddWorldPath({{60.0f, 50.0f}, {60.0f, 70.0f}, {80.0f, 70.0f}});
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    OrderPath(soldier, path, 0);
    GDriver& driver = DriverOf(soldier);
    Step();
    // The global route is planned through all nodes at once, one point for each, and every point
    // carries the node's index so that the order can move on as the points are reached.
    ASSERT_EQ(driver.GlobalRoutePoints.GetCount(), 3);
    EXPECT_EQ(driver.GlobalRoutePoints[1].PathNodeIndex, 1.0f);
    std::vector<int32> nodes;
    for (int i = 0; i < 2000 && driver.GetMoveTarget() != nullptr; ++i)
    {
        // Read before stepping, because the step that reaches the last node clears the target.
        // Only changes are recorded, so the list shows the order in which nodes were aimed at.
        const int32 node = driver.GetMoveTarget()->PathNodeIdx;
        if (nodes.empty() || nodes.back() != node)
            nodes.push_back(node);
        Step();
    }
    EXPECT_EQ(nodes, (std::vector<int32>{0, 1, 2}));
    EXPECT_EQ(driver.GetMoveTarget(), nullptr);
    EXPECT_LT(GroundDistance(soldier, 80.0f, 70.0f), 1.0f);
}

TEST_F(DriverTest, AnEndlessPatrolStartsOverFromTheFirstNode)
{
    Map();
    const int32 path = AddWorldPath({{60.0f, 50.0f}, {60.0f, 60.0f}}, GWPath::kBackAndForth);
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    OrderPath(soldier, path, 0);
    GDriver& driver = DriverOf(soldier);
    bool roundAgain = false;
    for (int i = 0; i < 1500 && !roundAgain; ++i)
    {
        // Reading the target here relies on the assertion after the previous Step: an endless
        // patrol must keep its order in every frame.
        const int32 before = driver.GetMoveTarget()->PathNodeIdx;
        Step();
        ASSERT_NE(driver.GetMoveTarget(), nullptr);
        // Node 0 is also where the patrol begins, so a new round counts only when the index falls
        // back to 0 from another node.
        roundAgain = before != 0 && driver.GetMoveTarget()->PathNodeIdx == 0;
    }
    EXPECT_TRUE(roundAgain);
}

TEST_F(DriverTest, AnOrderPastItsPathsEndIsDroppedWithoutStopping)
{
    Map();
    const int32 path = AddWorldPath({{60.0f, 50.0f}});
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    // The path has a single node, index 0. Node 5 leaves nothing to plan, so the first step drops
    // the order and logs that no global route was found.
    OrderPath(soldier, path, 5);
    Step();
    EXPECT_EQ(DriverOf(soldier).GetMoveTarget(), nullptr);
    EXPECT_NE(Log().find("WorldIdx:0 No Global Route Found"), std::string::npos);
}

// --- Refusals ---------------------------------------------------------------

TEST_F(DriverTest, ALandingOrderForAGroundUnitIsDroppedWithAWarning)
{
    Map();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    Order(tank, 50.0f, 60.0f, TARGET_TASK_LAND);
    // The warning concerns the landing alone: the tank still drives the 10 units to its point and
    // ends there within the usual tolerance.
    ASSERT_TRUE(StepUntilArrived(tank, 600));
    EXPECT_NE(Log().find("No landing with other than helicopter"), std::string::npos);
    EXPECT_LT(GroundDistance(tank, 50.0f, 60.0f), 1.5f);
}

TEST_F(DriverTest, ANonFiniteSpeedStopsTheProgram)
{
    Map();
    GUnit& soldier = Create("units/Soldier.unit", 50.0f, 50.0f);
    GDriver& driver = DriverOf(soldier);
    driver.Phase = GMovementPhase();
    driver.Phase.MoveSpeed = std::nanf("");
    // The death check runs the call in a child process, so ending the program there does not end
    // the test run. The text is matched against what the child prints.
    EXPECT_DEATH(driver.SetPosDirFromSpeedValues(), "Phase Speed is not finite:0");
}

TEST_F(DriverTest, ADriverSwitchedAwayFromBrakesUntilItStands)
{
    Map();
    GPVehicleUnit& kind = *static_cast<GPVehicleUnit*>(Prototypes.ByName["units/Tank.unit"]);
    auto* second = new GPTurnInPlaceDriver();
    second->MaxMoveSpeed = 0.1f;
    // Added before the tank is created, since the unit gets its drivers from the prototype when it
    // is made.
    kind.Drivers.Add(second);
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f);
    ASSERT_EQ(tank.Drivers.GetCount(), 2);
    Order(tank, 50.0f, 150.0f);
    // Gears rise by one a frame, so ten steps are more than enough to reach the top gear 5.
    Step(10);
    ASSERT_EQ(tank.SpeedGear, 5);
    // The crew leaves: no active driver; the old one brakes a gear a frame.
    tank.ActiveDriver = -1;
    // Names the driver, by index, that still has to bring the vehicle to a stop. The field goes
    // negative once the tank stands, which is what the loop waits for.
    tank.DeceleraterDriver = 0;
    int frames = 0;
    while (tank.DeceleraterDriver >= 0 && frames < 20)
    {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 6); // five gears down, then it stands
    EXPECT_EQ(tank.MoveSpeed, 0.0f);
    const GPoint3 stood = tank.Pos;
    Step(5);
    // Compared exactly: once the old driver has been let go, nothing may move the tank, not even
    // by a fraction.
    EXPECT_EQ(tank.Pos, stood);
}

TEST_F(DriverTest, ADamagedSavedDriverRecordIsRefused)
{
    Map();
    GUnit& truck = Create("units/Truck.unit", 50.0f, 50.0f);
    Order(truck, 120.0f, 140.0f);
    Step(5);
    GDriver& driver = DriverOf(truck);
    // The undamaged record has to pass first, otherwise a refusal below could come from something
    // other than the damage.
    EXPECT_TRUE(driver.IsLoadedRecordValid());
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        void (*damage)(GDriver&, float);
    } cases[] = {
        {"Phase", [](GDriver& d, float bad) { d.Phase.Pos.x = bad; }},
        {"Phase", [](GDriver& d, float bad) { d.Phase.Dir = bad; }},
        {"GlobalRoutePoints", [](GDriver& d, float bad) { d.GlobalRoutePoints[0].Pos.y = bad; }},
        {"NeedSpeed", [](GDriver& d, float) { d.NeedSpeed = INFINITY; }},
        {"Phase gears", [](GDriver& d, float) { d.Phase.SpeedGear = 6; }},
        {"Phase gears", [](GDriver& d, float) { d.Phase.TurnGear = -4; }},
        {"counters", [](GDriver& d, float) { d.StuckCounter = -1; }},
        {"GlobalRoutePoints", [](GDriver& d, float) {
             // A route whose points mark no stretch end gives the local search no goal, so it is
             // refused even though each single value is finite and in range.
             for (GGlobalRoutePoint& p : d.GlobalRoutePoints)
                 p.LocalRouteEnd = false;
         }},
    };
    for (const Case& c : cases)
    {
        // Each case saves the good record first and reads it back at the end, so the damage does
        // not carry over into the next case and the last check also shows that reading restores
        // the damaged field.
        GStreamBuffer saved;
        GRTTI::WriteChunk(&saved, driver, GRTTIUnits());
        c.damage(driver, nan);
        EXPECT_FALSE(driver.IsLoadedRecordValid()) << c.what;
        EXPECT_NE(Log().find(std::string("Saved driver of unit 0: bad ") + c.what), std::string::npos) << c.what;
        saved.Seek(0, 0);
        GRTTI::ReadChunk(&saved, driver, GRTTIUnits());
        EXPECT_TRUE(driver.IsLoadedRecordValid()) << c.what;
    }
}
