// Orders: the check an order passes, the queue and the frame's order
// flow, the thinking rhythm and the life states of the frame.

#include <cmath>
#include <functional>
#include <string>

#include "OrdersTestSupport.h"

namespace
{
// --- Validation ---------------------------------------------------------------

TEST_F(OrdersTest, CheckFollowsItsRulesInOrder)
{
    GWorld& world = WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& engineer = Make("units/Engineer.unit", 52.0f, 50.0f, 0);
    GUnit& medic = Make("units/Medic.unit", 54.0f, 50.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    GUnit& tank = Make("units/Battle Tank.unit", 70.0f, 70.0f, 0);
    GUnit& hidden = Make("units/Squaddie.unit", 62.0f, 50.0f, 1);
    // Hidden is set after the unit is made. The squaddie's attack on this unit must be refused,
    // although it is an enemy like the visible one.
    hidden.Hidden = true;
    GUnit& cover = Make("units/Cover.unit", 58.0f, 58.0f, 0);
    GUnit& driverless = Make("units/Squaddie.unit", 56.0f, 50.0f, 0);
    // With ActiveDriver at -1 the unit cannot move, but the enemy stands only 4 away (x 56 against
    // 60), so an attack that needs no move is still accepted.
    driverless.ActiveDriver = -1;

    // One row of the table. Task and Gunner are what the order must hold after the check and are
    // compared only for accepted orders, so refused rows leave them out.
    struct Case
    {
        const char* Name;
        GUnit* Unit;
        // A factory rather than a finished order: the loop builds each target just before its
        // check and releases it afterwards.
        std::function<GTarget*()> Make;
        bool Accepted;
        GTargetTask Task = TARGET_TASK_UNSPECIFIED;
        GGunnerType Gunner = GUNNERTYPE_DEFAULT;
    };
    // The returned lambda holds the unit by reference, so the unit must outlive the table.
    auto onUnit = [](GTargetTask task, const GUnit& unit) { return [task, &unit] { return UnitOrder(task, unit); }; };
    auto onPoint = [](GTargetTask task, float x, float z) { return [=] { return PointOrder(task, x, z); }; };
    const std::vector<Case> cases = {
        {"unloading is for containers", &squaddie, onUnit(TARGET_TASK_UNLOAD, enemy), false},
        {"a move to a point", &squaddie, onPoint(TARGET_TASK_MOVE, 90.0f, 90.0f), true, TARGET_TASK_MOVE},
        {"a unit that is not there", &squaddie, [] {
             GTarget* t = new GTarget(TARGET_TASK_MOVE);
             // Eight units exist in this world, so index 999 names none of them.
             t->SetUnit(999);
             return t;
         },
         false},
        {"a hidden unit", &squaddie, onUnit(TARGET_TASK_ATTACK, hidden), false},
        {"itself", &squaddie, onUnit(TARGET_TASK_ATTACK, squaddie), false},
        {"without a driver no move", &driverless, onPoint(TARGET_TASK_MOVE, 90.0f, 90.0f), false},
        {"without a driver an attack in reach", &driverless, onUnit(TARGET_TASK_ATTACK, enemy), true,
         TARGET_TASK_ATTACK},
        {"a rifle cannot attack ground", &squaddie, onPoint(TARGET_TASK_ATTACK, 60.0f, 60.0f), false},
        {"only engineers repair", &squaddie, onUnit(TARGET_TASK_REPAIR, tank), false},
        {"an engineer repairs with the supply tool", &engineer, onUnit(TARGET_TASK_REPAIR, tank), true,
         TARGET_TASK_REPAIR, GUNNERTYPE_SUPPLY},
        {"a medic refuses repairs", &medic, onUnit(TARGET_TASK_REPAIR, tank), false},
        {"a medic heals with the medic tool", &medic, onUnit(TARGET_TASK_MEDIC, squaddie), true, TARGET_TASK_MEDIC,
         GUNNERTYPE_MEDIC},
        {"only engineers and commandos deactivate", &squaddie, onPoint(TARGET_TASK_DEACTIVATE, 1.0f, 1.0f), false},
        {"an engineer deactivates with the mine tool", &engineer, onPoint(TARGET_TASK_DEACTIVATE, 60.0f, 60.0f),
         true, TARGET_TASK_DEACTIVATE, GUNNERTYPE_MINEHANDLER},
        {"mines need mines", &engineer, onPoint(TARGET_TASK_DEPLOYMINE, 60.0f, 60.0f), false},
        {"a cover point only for cover", &squaddie, onUnit(TARGET_TASK_MOVE, cover), false},
        {"into cover", &squaddie, onUnit(TARGET_TASK_MOVE_TO_COVER, cover), true, TARGET_TASK_MOVE_TO_COVER},
        {"lying down needs a kind that may", &tank, [] {
             // The same lying-down order is given to a soldier further down and accepted there, so
             // the refusal here comes from the unit's kind and not from the order.
             GTarget* t = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
             t->UnitState = UNITSTATE_LAY;
             return t;
         },
         false},
        {"a soldier on open ground may lie down", &squaddie, [] {
             GTarget* t = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
             t->UnitState = UNITSTATE_LAY;
             return t;
         },
         true, TARGET_TASK_CHANGE_UNITSTATE},
        {"a patrol is an attack-move", &squaddie, onPoint(TARGET_TASK_PATROL, 90.0f, 90.0f), true,
         TARGET_TASK_ATTACK_MOVE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GTarget* target = c.Make();
        // The check takes the order by reference and may rewrite it, for instance a patrol into an
        // attack-move or the gunner type into the supply tool. That is why the fields are read
        // only after this call.
        EXPECT_EQ(c.Unit->CheckComplexCommand(*target), c.Accepted);
        if (c.Accepted)
        {
            EXPECT_EQ(target->Task, c.Task);
            EXPECT_EQ(target->GunnerType, c.Gunner);
        }
        // Reached for refused orders too, since EXPECT failures do not leave the loop body.
        target->Release();
    }
    // The cover point's position becomes the order's point.
    GTarget* into = UnitOrder(TARGET_TASK_MOVE_TO_COVER, cover);
    // Clearing the point first makes the next check meaningful: x can only become the cover's 58
    // if CheckComplexCommand writes it.
    into->Point = GPoint3(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(squaddie.CheckComplexCommand(*into));
    EXPECT_EQ(into->Point.x, cover.Pos.x);
    into->Release();
    // A player whose units do not act never attacks; smoke stops attacks.
    world.GetPlayer(0).ControllerType = CONTROLLER_NONE;
    // One order serves both refusals below. Each time only the state around it changes, first the
    // player's controller, then the smoke on the squaddie.
    GTarget* attack = UnitOrder(TARGET_TASK_ATTACK, enemy);
    EXPECT_FALSE(squaddie.CheckComplexCommand(*attack));
    // The controller must be set back first, or the second refusal could still come from the
    // player and would prove nothing about smoke.
    world.GetPlayer(0).ControllerType = CONTROLLER_COMPUTER;
    squaddie.IsInSmoke = true;
    EXPECT_FALSE(squaddie.CheckComplexCommand(*attack));
    attack->Release();
}

TEST_F(OrdersTest, DefaultOnAnEnemyIsAnAttackAndAPatrolIsMarked)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    GUnit& friendly = Make("units/Squaddie.unit", 40.0f, 50.0f, 0);

    GTarget* click = UnitOrder(TARGET_TASK_DEFAULT, enemy);
    // A deliberately wrong range, so that TARGET_RANGE_OK afterwards shows that the check itself
    // set it.
    click->TargetRange = TARGET_RANGE_TOOFAR;
    ASSERT_TRUE(squaddie.CheckComplexCommand(*click));
    EXPECT_EQ(click->Task, TARGET_TASK_ATTACK);
    EXPECT_EQ(click->TargetRange, TARGET_RANGE_OK);
    click->Release();
    // A default order takes its task from the unit it points at: a friend gives a move, and the
    // squaddie itself gives no task.
    EXPECT_EQ(squaddie.GetDefaultTaskOnUnit(friendly.WorldIdx), TARGET_TASK_MOVE);
    EXPECT_EQ(squaddie.GetDefaultTaskOnUnit(squaddie.WorldIdx), TARGET_TASK_UNSPECIFIED);

    GTarget* patrol = PointOrder(TARGET_TASK_PATROL, 100.0f, 100.0f);
    ASSERT_TRUE(squaddie.CheckComplexCommand(*patrol));
    EXPECT_EQ(patrol->Task, TARGET_TASK_ATTACK_MOVE);
    // The task no longer tells a patrol from a plain attack-move, so PatrolTime at 1 is what marks
    // it.
    EXPECT_EQ(patrol->PatrolTime, 1);
    patrol->Release();
}

TEST_F(OrdersTest, AClickOnABuildingMeansAnAssaultThatTheSideDecides)
{
    WorldWithMap(256, 256);
    // The prototypes have to be registered before Make can build units from their paths.
    auto& house = Prototypes.Add<GPBuildingUnit>("units/House.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
    house.UnitSize = 6.0f;
    auto& flag = Prototypes.Add<GPBuildingUnit>("units/Flag.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
    // The flag shares the house's strength, armour and unit type. It differs in BuildingType and
    // in keeping the default unit size, and a click on it gives a move instead of an assault.
    flag.BuildingType = BUILDINGTYPE_FLAG;
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& enemyHouse = Make("units/House.unit", 80.0f, 50.0f, 1);
    GUnit& ownHouse = Make("units/House.unit", 80.0f, 90.0f, 0);
    GUnit& flagPole = Make("units/Flag.unit", 20.0f, 90.0f, 1);
    EXPECT_EQ(squaddie.GetDefaultTaskOnUnit(enemyHouse.WorldIdx), TARGET_TASK_ASSAULT_BUILDING);
    EXPECT_EQ(squaddie.GetDefaultTaskOnUnit(flagPole.WorldIdx), TARGET_TASK_MOVE);
    // The two lookups differ on the same enemy house: the default task is an assault, the command
    // task a plain attack. For the own house the command task falls back to a move.
    EXPECT_EQ(squaddie.GetCommandTaskOnUnit(enemyHouse.WorldIdx), TARGET_TASK_ATTACK);
    EXPECT_EQ(squaddie.GetCommandTaskOnUnit(ownHouse.WorldIdx), TARGET_TASK_MOVE);
    // The squaddie is not a building, so there is no assault to refine and the result is
    // unspecified.
    EXPECT_EQ(squaddie.RefineAssaultBuildingTask(squaddie.WorldIdx), TARGET_TASK_UNSPECIFIED);
}

// Orders come from other machines and scripts: these three are refused with
// a warning instead of stopping the program, and leave the unit as it was.
TEST_F(OrdersTest, BrokenOrdersAreRefusedNotFatal)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& grenade = Make("units/Grenade.unit", 55.0f, 50.0f, 1);
    GTarget* atProjectile = UnitOrder(TARGET_TASK_ATTACK, grenade);
    // A default order gets its task from the unit under it; a bare point offers nothing to derive
    // one from.
    GTarget* defaultOnPoint = PointOrder(TARGET_TASK_DEFAULT, 60.0f, 60.0f);
    GTarget* landing = PointOrder(TARGET_TASK_LAND, 60.0f, 60.0f);
    // Each order goes through the check directly and then through Give, so a refusal has to hold
    // on both ways in. Nothing is released here after Give, as elsewhere in these tests.
    for (GTarget* target : {atProjectile, defaultOnPoint, landing})
    {
        EXPECT_FALSE(squaddie.CheckComplexCommand(*target));
        Give(squaddie, target);
        EXPECT_EQ(squaddie.PrimaryTarget, nullptr);
        EXPECT_EQ(squaddie.CurrentTarget, nullptr);
    }
    // Read once after the loop. Three different texts are looked for, so each order must have been
    // refused for its own reason.
    const std::string log = Log();
    EXPECT_NE(log.find("refused an order on projectile"), std::string::npos);
    EXPECT_NE(log.find("refused a default order without a unit"), std::string::npos);
    EXPECT_NE(log.find("refused a landing order"), std::string::npos);
}

// --- Taking orders and the queue --------------------------------------------------

TEST_F(OrdersTest, QueuedOrdersAreTakenOnePerFrameOldestFirst)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    // Five different values, so the behaviour seen after a frame tells which queued order was
    // taken.
    const GBehavior behaviours[] = {UNIT_BEHAVIOR_FREEMOVE, UNIT_BEHAVIOR_GUARD, UNIT_BEHAVIOR_FANATIC,
                                    UNIT_BEHAVIOR_PARTISAN, UNIT_BEHAVIOR_HOLDMOVE};
    for (GBehavior behaviour : behaviours)
    {
        GTarget* change = new GTarget(TARGET_TASK_CHANGE_BEHAVIOR);
        change->Behavior = behaviour;
        // The third argument appends the order to the queue instead of giving it at once.
        Give(squaddie, change, true);
    }
    // All five are still waiting although the unit is idle: appending alone takes nothing, a frame
    // has to run.
    ASSERT_EQ(squaddie.OrderQueue.GetCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        Frame();
        EXPECT_EQ(squaddie.Behavior, behaviours[i]) << i;
        // After the first frame (i = 0) four orders are left, after the fifth (i = 4) none.
        EXPECT_EQ(squaddie.OrderQueue.GetCount(), 4 - i);
    }
}

TEST_F(OrdersTest, TileFlag8IgnoresOrdersAndStanceOrdersKeepOnlyASoldiersQueue)
{
    GWorld& world = WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& tank = Make("units/Battle Tank.unit", 150.0f, 150.0f, 0);
    // Both units get the same three orders, so the different queue counts below come from the kind
    // of unit.
    for (GUnit* unit : {&squaddie, &tank})
    {
        Give(*unit, PointOrder(TARGET_TASK_MOVE, 100.0f, 100.0f), true);
        Give(*unit, PointOrder(TARGET_TASK_MOVE, 120.0f, 100.0f), true);
        // Given without appending. For the tank this empties the queue of two moves; for the
        // soldier the stance changes beside them and both stay.
        GTarget* stand = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
        stand->UnitState = UNITSTATE_NORMAL;
        Give(*unit, stand);
    }
    EXPECT_EQ(squaddie.OrderQueue.GetCount(), 2);
    EXPECT_EQ(tank.OrderQueue.GetCount(), 0);

    // Flag 8 under the unit: nothing is taken, appended or not.
    GUnit& barred = Make("units/Squaddie.unit", 20.0f, 20.0f, 0);
    // Dividing by kParcelCells and cutting off the fraction gives the tile the unit stands on. The
    // flag is or-ed in so that the tile keeps its other flags.
    world.Tiles(int32(20.0f / kParcelCells), int32(20.0f / kParcelCells)).Flags |= 8; // the tile flag that bars orders
    Give(barred, PointOrder(TARGET_TASK_MOVE, 100.0f, 100.0f));
    Give(barred, PointOrder(TARGET_TASK_MOVE, 100.0f, 100.0f), true);
    EXPECT_EQ(barred.PrimaryTarget, nullptr);
    EXPECT_EQ(barred.OrderQueue.GetCount(), 0);
}

TEST_F(OrdersTest, MouseStopHoldsTwentyFrames)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 150.0f, 50.0f));
    // No frame has run yet: Give alone already sets the current order and the driver's move
    // target, so the stop below has a real move to end.
    ASSERT_NE(squaddie.CurrentTarget, nullptr);
    ASSERT_NE(squaddie.GetActiveDriver()->GetMoveTarget(), nullptr);
    GTarget* stop = new GTarget(TARGET_TASK_STOP);
    stop->MouseTarget = true;
    Give(squaddie, stop);
    // The stop is not kept as the primary order. It drops the move at once and lives on only as
    // the current target.
    EXPECT_EQ(squaddie.PrimaryTarget, nullptr);
    EXPECT_EQ(squaddie.GetActiveDriver()->GetMoveTarget(), nullptr);
    // The stop must still hold after 19 frames; the single frame after these checks is the
    // twentieth and clears it.
    for (int i = 0; i < 19; ++i)
        Frame();
    ASSERT_NE(squaddie.CurrentTarget, nullptr);
    EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_STOP);
    Frame();
    EXPECT_EQ(squaddie.CurrentTarget, nullptr);
}

// Both passes lose the same target, 180 away, and differ only in how. Out of sight, the attack
// turns into an attack-move to where the enemy stood; in smoke, the order is dropped.
TEST_F(OrdersTest, LostAttackTargetIsSearchedUnlessLostInSmoke)
{
    for (bool smoke : {false, true})
    {
        SCOPED_TRACE(smoke ? "in smoke" : "out of sight");
        // Far beyond the map, so there is no smoke while the attack is ordered. The clock is
        // shared by both passes, so the value is set anew in each. The later 150 puts the enemy at
        // x 200 in smoke and leaves the squaddie at x 20 clear.
        Clock.SmokeFromX = 1.0e9f;
        FreshWorld();
        GUnit& squaddie = Make("units/Squaddie.unit", 20.0f, 20.0f, 0);
        GUnit& enemy = Make("units/Squaddie.unit", 200.0f, 20.0f, 1);
        Give(squaddie, UnitOrder(TARGET_TASK_ATTACK, enemy));
        ASSERT_NE(squaddie.PrimaryTarget, nullptr);
        if (smoke)
            Clock.SmokeFromX = 150.0f;
        else
            enemy.SeenByPlayer[0] = false;
        Frame();
        if (smoke)
            EXPECT_EQ(squaddie.PrimaryTarget, nullptr);
        else
        {
            ASSERT_NE(squaddie.PrimaryTarget, nullptr);
            EXPECT_EQ(squaddie.PrimaryTarget->Task, TARGET_TASK_ATTACK_MOVE);
            // The search goes to the enemy's own position, 200 and 20.
            EXPECT_EQ(squaddie.PrimaryTarget->Point.x, 200.0f);
            EXPECT_EQ(squaddie.PrimaryTarget->Point.z, 20.0f);
        }
    }
}

TEST_F(OrdersTest, ChangedOrderWaitsWhileAShotCannotBeBrokenOff)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    Give(squaddie, UnitOrder(TARGET_TASK_ATTACK, enemy));
    ASSERT_NE(squaddie.CurrentTarget, nullptr);
    // Setting the counter by hand stands for a shot under way, without having to wait for the
    // gunner to fire.
    squaddie.GetGunners()[0]->ShotDelayCounter = 5;
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 100.0f, 50.0f));
    // While the shot holds the unit, the new order is parked in NextCurrentTarget and the attack
    // stays current.
    ASSERT_NE(squaddie.NextCurrentTarget, nullptr);
    EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_ATTACK);
    // Clearing the counter does not switch the orders by itself; the next frame moves the parked
    // order into CurrentTarget.
    squaddie.GetGunners()[0]->ShotDelayCounter = 0;
    Frame();
    EXPECT_EQ(squaddie.NextCurrentTarget, nullptr);
    ASSERT_NE(squaddie.CurrentTarget, nullptr);
    EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_MOVE);
}

TEST_F(OrdersTest, AMoveEndsWhereTheDriverArrives)
{
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    Give(tank, PointOrder(TARGET_TASK_MOVE, 70.0f, 50.0f));
    // The limit of 600 frames turns a tank that never arrives into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 600 && tank.PrimaryTarget != nullptr; ++i)
        Frame();
    EXPECT_EQ(tank.PrimaryTarget, nullptr);
    EXPECT_EQ(tank.CurrentTarget, nullptr);
    EXPECT_NEAR(tank.Pos.x, 70.0f, 2.0f);
}

// An order into cover holds while the point stays free and its spot open;
// the point taken by anyone, friend or foe, or a unit standing on its spot
// ends it at the next frame. Unhindered, the soldier arrives and takes it.
TEST_F(OrdersTest, AnOrderIntoCoverEndsWhenThePointIsTakenOrItsSpotBlocked)
{
    // What happens to the cover point after the soldier has set out for it.
    enum Hindrance
    {
        kNone,
        kTakenByFriend,
        kTakenByEnemy,
        kTankOnTheSpot,
    };
    const struct
    {
        const char* Name;
        Hindrance What;
    } cases[] = {
        {"free", kNone},
        {"taken by a friend", kTakenByFriend},
        {"taken by an enemy", kTakenByEnemy},
        {"a tank on the spot", kTankOnTheSpot},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FreshWorld();
        GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        // The concrete type is needed for SetOccupant and OccupantUnitIdx. Casting to a reference
        // throws if Make returns another kind of unit. Owner -1 gives the point to neither player.
        auto& cover = dynamic_cast<GCoverpointUnit&>(Make("units/Cover.unit", 62.0f, 50.0f, -1));
        Give(squaddie, UnitOrder(TARGET_TASK_MOVE_TO_COVER, cover));
        // This frame runs before the hindrance, and the checks after it show the order under way.
        // Its later end therefore comes from the hindrance and not from a refusal at the start.
        Frame();
        ASSERT_NE(squaddie.CurrentTarget, nullptr);
        ASSERT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_MOVE_TO_COVER);
        // The occupant stands at z 80, 30 away from the point, so only the point's record says it
        // is taken. The tank is the reverse: it stands exactly on the spot but is never made the
        // occupant.
        if (c.What == kTakenByFriend || c.What == kTakenByEnemy)
            cover.SetOccupant(Make("units/Squaddie.unit", 62.0f, 80.0f, c.What == kTakenByFriend ? 0 : 1).WorldIdx);
        else if (c.What == kTankOnTheSpot)
            Make("units/Battle Tank.unit", 62.0f, 50.0f, 0);
        Frame();
        if (c.What != kNone)
        {
            EXPECT_EQ(squaddie.PrimaryTarget, nullptr);
            EXPECT_EQ(squaddie.CurrentTarget, nullptr);
            // The soldier must not be left tied to a cover point he never reached.
            EXPECT_EQ(squaddie.CoverUnitIdx, -1);
            continue;
        }
        // Only the free case gets here. He has 12 to go, and the limit keeps a soldier who gets
        // stuck from hanging the test.
        for (int i = 0; i < 1200 && squaddie.PrimaryTarget != nullptr; ++i)
            Frame();
        EXPECT_EQ(squaddie.PrimaryTarget, nullptr);
        EXPECT_EQ(cover.OccupantUnitIdx, squaddie.WorldIdx);
    }
}

TEST_F(OrdersTest, SteppingAsideKeepsTheMoveAndResumesIt)
{
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    // The soldier shares the tank's x, so any sideways distance of the new point comes from
    // stepping aside: half of 3 and 2/3 together plus 0.2, about 2.03.
    GUnit& soldier = Make("units/Squaddie.unit", 50.0f, 53.0f, 0);
    Give(soldier, PointOrder(TARGET_TASK_MOVE, 50.0f, 150.0f));
    // Kept as a pointer to show later that the interrupted move is the very same object, not a new
    // order to the same place.
    GTarget* walk = soldier.GetActiveDriver()->GetMoveTarget();
    ASSERT_NE(walk, nullptr);
    // The soldier, passed as the argument, is the one who moves; the tank is the unit he makes way
    // for, and its index goes into his order.
    tank.MoveAsideFrom(soldier);
    const GTarget* aside = soldier.GetActiveDriver()->GetMoveTarget();
    ASSERT_NE(aside, nullptr);
    EXPECT_EQ(aside->Task, TARGET_TASK_MOVE_PRIORITY);
    EXPECT_EQ(aside->UnitIdx, tank.WorldIdx);
    EXPECT_EQ(soldier.InterruptedMoveTarget, walk);
    EXPECT_TRUE(soldier.IsSteppingAside());
    // Asked again while stepping aside, nothing changes.
    tank.MoveAsideFrom(soldier);
    // Comparing pointers shows that the second call did not even replace the order with an equal
    // one.
    EXPECT_EQ(soldier.GetActiveDriver()->GetMoveTarget(), aside);
    // Across the tank's heading, clear of half the tank's width and his
    // size.
    EXPECT_NEAR(std::fabs(aside->Point.x - tank.Pos.x), (3.0f + 2.0f / 3.0f) * 0.5f + 0.2f, 1e-4f);
    // Once aside, he walks on to where he was going.
    for (int i = 0; i < 200 && soldier.IsSteppingAside(); ++i)
        Frame();
    // The loop also ends when its 200 frames run out, so this tells a finished sidestep from a
    // timeout.
    ASSERT_FALSE(soldier.IsSteppingAside());
    ASSERT_NE(soldier.GetActiveDriver()->GetMoveTarget(), nullptr);
    EXPECT_EQ(soldier.GetActiveDriver()->GetMoveTarget()->Point.z, 150.0f);
}

// --- The frame ---------------------------------------------------------------------

TEST_F(OrdersTest, UnitsThinkOnceASecondByWorldIndexAndAttackPlanesEveryFrame)
{
    // Starting the clock at 0 makes the loop's frame number below match the clock's, which the
    // expected thinking frames rely on.
    Clock.Frame = 0;
    WorldWithMap(256, 256);
    // Seven fillers take the world indices 0 to 6, so the next unit gets index 7.
    for (int i = 0; i < 7; ++i)
        Make("units/Squaddie.unit", 10.0f + 3.0f * float(i), 10.0f, 0);
    GUnit& seventh = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& plane = Make("units/Attack Plane.unit", 80.0f, 80.0f, 0);
    ASSERT_EQ(seventh.WorldIdx, 7);
    // The reactions of a thinking frame clear the attack mark.
    std::vector<int32> thinking;
    int planeFrames = 0;
    for (int32 frame = 0; frame < 50; ++frame)
    {
        // The mark is set again before each frame; finding it cleared afterwards means that the
        // unit thought in that frame.
        seventh.IsAttacked = true;
        plane.IsAttacked = true;
        Frame();
        if (!seventh.IsAttacked)
            thinking.push_back(frame);
        planeFrames += plane.IsAttacked ? 0 : 1;
    }
    // The first thinking frame equals the world index, and the others follow 20 frames apart: 7,
    // 27, 47. The next would be 67, past the 50 frames run.
    EXPECT_EQ(thinking, (std::vector<int32>{7, 27, 47}));
    EXPECT_EQ(planeFrames, 50);
}

TEST_F(OrdersTest, ASecondRefreshInOneFrameDoesNothing)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    // Two orders are queued so that a second intake would show: the first refresh leaves one, and
    // another would leave none.
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 100.0f, 50.0f), true);
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 120.0f, 50.0f), true);
    const int32 frame = int32(Clock.Frame);
    // Calling ServerRefresh directly lets the test pass the same frame number twice.
    squaddie.ServerRefresh(frame);
    EXPECT_FALSE(squaddie.FirstRefreshPending);
    // A copy, since the unit's own position would change along with any further movement.
    const GPoint3 after = squaddie.Pos;
    squaddie.ServerRefresh(frame);
    EXPECT_EQ(squaddie.OrderQueue.GetCount(), 1);
    EXPECT_EQ(squaddie.Pos.x, after.x);
    EXPECT_EQ(squaddie.LastRefreshFrame, frame);
}

TEST_F(OrdersTest, CheckingTheTargetsAloneTakesAQueuedOrderButRunsNoFrame)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 100.0f, 50.0f), true);
    Give(squaddie, PointOrder(TARGET_TASK_MOVE, 120.0f, 50.0f), true);
    const GPoint3 before = squaddie.Pos;
    // Takes the older order, the move to x 100, and leaves the one to x 120 queued, just as a full
    // refresh would.
    EXPECT_TRUE(squaddie.RefreshTargets());
    ASSERT_NE(squaddie.PrimaryTarget, nullptr);
    EXPECT_EQ(squaddie.PrimaryTarget->Point.x, 100.0f);
    EXPECT_EQ(squaddie.OrderQueue.GetCount(), 1);
    // No frame ran: the unit stands and its first refresh is still to come.
    EXPECT_EQ(squaddie.Pos.x, before.x);
    EXPECT_TRUE(squaddie.FirstRefreshPending);
    // Still -1, as no refresh has recorded its frame; ServerRefresh would have stored the frame
    // number here.
    EXPECT_EQ(squaddie.LastRefreshFrame, -1);
}

TEST_F(OrdersTest, DyingUnitIsDeadOnTheRefreshItsCounterRunsOut)
{
    for (int32 counter : {0, 3})
    {
        SCOPED_TRACE(counter);
        FreshWorld();
        GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        // The unit is looked up by index from here on, because the reference must not be used once
        // the world has removed the unit.
        const int32 index = squaddie.WorldIdx;
        squaddie.Dying = true;
        squaddie.DyingCounter = counter;
        // A counter of 0 still takes one refresh to die, while 3 takes three: alive after the
        // first two, gone after the third.
        const int refreshes = counter == 0 ? 1 : counter;
        for (int i = 1; i < refreshes; ++i)
        {
            Frame();
            // An ASSERT, because the next line dereferences the unit.
            ASSERT_NE(World().GetUnit(index), nullptr) << i;
            EXPECT_FALSE(World().GetUnit(index)->Dead);
        }
        Frame();
        EXPECT_EQ(World().GetUnit(index), nullptr);
    }
}

TEST_F(OrdersTest, DisappearOrderRemovesTheUnitAtTheEndOfItsRefresh)
{
    WorldWithMap(256, 256);
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    const int32 index = squaddie.WorldIdx;
    Give(squaddie, new GTarget(TARGET_TASK_DISAPPEAR));
    // Giving the order does not remove the unit at once; it stays in the world until its refresh
    // has run.
    ASSERT_NE(World().GetUnit(index), nullptr);
    Frame();
    EXPECT_EQ(World().GetUnit(index), nullptr);
}

TEST_F(OrdersTest, NearUnitsThroughTheGridMatchTheWholeHeapWalk)
{
    WorldWithMap(256, 256);
    // The multipliers scatter the units over 10 to 239, inside the map, without random numbers.
    // For i = 7, x is 10 + 259 % 230 = 39 and z is 10 + 371 % 230 = 151. Every third unit is a
    // tank, and the two players alternate.
    for (int i = 0; i < 40; ++i)
        Make(i % 3 == 0 ? "units/Battle Tank.unit" : "units/Squaddie.unit", 10.0f + float(i * 37 % 230),
             10.0f + float(i * 53 % 230), i % 2);
    Make("units/Cover.unit", 100.0f, 100.0f, 0);
    Make("units/Mine.unit", 105.0f, 100.0f, 1);
    // Index 3 is one of the tanks. Grid and walk must treat a hidden unit alike, whichever way
    // that is.
    World().GetUnit(3)->Hidden = true;
    World().RefreshUngriddedUnits();
    // Radius 400 is longer than the map's diagonal of about 362, so it reaches the whole map,
    // while 5 covers little more than the unit's surroundings.
    for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
        for (float radius : {5.0f, 40.0f, 400.0f})
        {
            // Nothing is removed in this test, so each index of the heap still holds a unit.
            GUnit& unit = *World().GetUnit(i);
            unit.RefreshNearUnits(radius);
            GArray<int32> scan;
            unit.CollectNearUnitsByScan(radius, scan);
            // The counts must match before the loop indexes both lists. Comparing entry by entry
            // then demands the same order too, not just the same units.
            ASSERT_EQ(unit.NearUnits.GetCount(), scan.GetCount()) << i << " r " << radius;
            for (int32 k = 0; k < scan.GetCount(); ++k)
                EXPECT_EQ(unit.NearUnits[k], scan[k]);
        }
}
} // namespace
