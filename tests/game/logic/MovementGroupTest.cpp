// Movement groups, formations and group orders on a small open world: who
// leads, how fast a group travels, who leaves and when a group ends; the
// formation layouts; which orders make a group; the saved "MGRP" record
// and its mend.

#include <cmath>
#include <cstring>

#include "LogicTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Driver.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapStream.h"

namespace
{
// Move speeds given to the kinds below. They differ so that a group's expected speed tells which
// member set it: in a mixed group of tanks and a truck the answer must be 0.15, not 0.2.
constexpr float kWalk = 0.05f;
constexpr float kTankSpeed = 0.2f;
constexpr float kTruckSpeed = 0.15f;

// Fixture for the group tests. Started registers the unit kinds, and a test then calls Start, or
// Restart for each row of a table, before Create or Group, since both need the world and Group
// also needs Logic.
class MovementGroupTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        // Registers the fixture's own prototype table globally. TearDown takes it out again with a
        // null pointer, so no later test looks up kinds in a destroyed fixture.
        SetUnitPrototypes(&Prototypes);
        auto infantry = [this](const char* name, GUnitType type) -> GPInfantryUnit&
        {
            GPInfantryUnit& kind = Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f);
            kind.UnitType = type;
            auto* walk = new GPWalkerAnimation();
            // The entry has to exist before index 0 can be written. Its MoveSpeed is the speed the
            // tests expect a group of riflemen to travel at.
            walk->StateProperties.AddEmpty();
            walk->StateProperties[0].MoveSpeed = kWalk;
            kind.Animation = walk;
            auto* walker = new GPWalkerDriver();
            walker->MaxSpeedGear = 3;
            walker->MaxSpinGear = 3;
            kind.Drivers.Add(walker);
            return kind;
        };
        infantry("units/Rifleman.unit", UNITTYPE_RANGER);
        infantry("units/Medic.unit", UNITTYPE_MEDIC);
        GPInfantryUnit& hero = infantry("units/Hero.unit", UNITTYPE_COMMANDOS);
        // Apart from its type, the picture index and the one skill branch are all that set this
        // kind off from the other infantry. Tests that expect a hero to lead, or to stand in the
        // middle, use this kind.
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        auto vehicle = [this](const char* name, GUnitType type, float size, float speed,
                              GDemolishType demolish) -> GPVehicleUnit&
        {
            GPVehicleUnit& kind = Prototypes.Add<GPVehicleUnit>(name, size);
            kind.UnitType = type;
            kind.DemolishType = demolish;
            // The footprint is longer than it is wide: a tank of size 4 is 4 long and 2.4 wide.
            kind.UnitLength = size;
            kind.UnitWidth = size * 0.6f;
            auto* tracks = new GPTurnInPlaceDriver();
            tracks->MaxMoveSpeed = speed;
            tracks->MaxSpeedGear = 5;
            tracks->MaxSpinSpeed = 0.05f;
            tracks->MaxSpinGear = 3;
            tracks->LoadResources(nullptr);
            kind.Drivers.Add(tracks);
            return kind;
        };
        // Tank and HeavyTank differ in nothing but their demolish class, so a test in which the
        // heavy one leads shows that the class decided, not size, type or speed.
        vehicle("units/Tank.unit", UNITTYPE_TANK, 4.0f, kTankSpeed, DEMOLISH_MEDIUM);
        vehicle("units/HeavyTank.unit", UNITTYPE_TANK, 4.0f, kTankSpeed, DEMOLISH_HEAVY);
        vehicle("units/Truck.unit", UNITTYPE_CIVIL_VEHICLE, 3.0f, kTruckSpeed, DEMOLISH_LIGHT);
        vehicle("units/Helicopter.unit", UNITTYPE_TRANSPORT_HELICOPTER, 4.0f, 0.5f, DEMOLISH_LIGHT);
        // The artillery type matters here: the creation table expects a group made up of such
        // units alone to be refused.
        vehicle("units/Gun.unit", UNITTYPE_ARTILLERY, 3.0f, 0.1f, DEMOLISH_LIGHT);
    }
    void TearDown() override
    {
        // The logic was built on the fixture's world, so it goes first, while the world and the
        // prototypes are still there. The base class tears down the rest last.
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    GGameLogic& Start()
    {
        // The world must exist before the logic, which takes a reference to it. The null argument
        // means that there is no frame exchange, so orders act on this one machine.
        WorldWithMap(256, 256);
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        return *Logic;
    }
    // A new world and logic for the next case of a table.
    GGameLogic& Restart()
    {
        // The old logic refers to the old world, so it is dropped before Made lets that world go.
        // Start then builds both again, which also clears the groups and units of the previous
        // case.
        Logic.reset();
        Made.reset();
        return Start();
    }
    int32 Create(const char* kind, float x, float z, float dir = 0.0f)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        // The descriptor's flat position takes map x and z. Height plays no part on this open map.
        descriptor.Pos = GPoint2(x, z);
        descriptor.Dir = dir;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0) << kind;
        // Picks the first driver of the kind explicitly, because several tests plan routes
        // directly through GetActiveDriver.
        World().GetUnit(index)->ActiveDriver = 0;
        return index;
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    GUnitGroup Group(const std::vector<int32>& units)
    {
        GArray<int32> list;
        // The order of the list is kept on purpose: where no hero or vehicle is present, the lead
        // is the first unit listed.
        for (int32 index : units)
            list.Add(index);
        GUnitGroup group;
        Logic->FillUnitGroupFromList(group, list);
        return group;
    }
    static GTarget* PointTarget(GTargetTask task, float x, float z)
    {
        // The caller gets a reference of its own and has to call Release once the order has been
        // given. Units that took the target go on using it after that.
        GTarget* target = new GTarget(task);
        target->SetPoint(GPoint3(x, 0.0f, z));
        return target;
    }

    // Units refer to these kinds, and some tests add to or change them, so the table is made anew
    // with each fixture.
    FakePrototypes Prototypes;
};

// --- Unit groups and group rules ------------------------------------------------

TEST_F(MovementGroupTest, UnitGroupLeadPrefersHeroesThenVehiclesThenTheFirst)
{
    // The indices are dealt from 0 in creation order: r1 is 0, r2 is 1, the hero 2 and the tank 3.
    // The raw command bytes further down rely on this.
    GGameLogic& logic = Start();
    const int32 r1 = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 r2 = Create("units/Rifleman.unit", 14.0f, 10.0f);
    const int32 hero = Create("units/Hero.unit", 12.0f, 16.0f);
    const int32 tank = Create("units/Tank.unit", 20.0f, 20.0f);
    struct Case
    {
        std::vector<int32> Units;
        int32 Lead;
    };
    // The hero wins although a tank is in the same list, the tank wins from second place, and an
    // empty list gives -1 instead of a unit.
    const Case cases[] = {
        {{r1, r2}, r1},
        {{r1, tank, r2}, tank},
        {{r1, r2, hero, tank}, hero},
        {{}, -1},
    };
    for (const Case& c : cases)
    {
        GUnitGroup group = Group(c.Units);
        EXPECT_EQ(group.LeadUnit, c.Lead) << c.Units.size();
    }
    GUnitGroup group = Group({r1, r2, hero});
    // The point is the mean of the members, not the middle of their bounding box: z is (10 + 10 +
    // 16) / 3 = 12, where the box would give 13.
    EXPECT_FLOAT_EQ(group.Point.x, 12.0f);
    EXPECT_FLOAT_EQ(group.Point.y, 12.0f);
    // The squared distance of the farthest member from that mean. The hero is 4 away, giving 16,
    // while each rifleman gives 2 x 2 + 2 x 2 = 8.
    EXPECT_FLOAT_EQ(logic.GetUnitGroupRadiusSq(group), 16.0f);

    // Dying and hidden units are never read from a command; 0xFFFF ends.
    Unit(r2).Dying = true;
    Unit(hero).Hidden = true;
    // Indices are two bytes, low byte first. The first list ends at once, so the 0 behind the
    // terminator must not be read as r1. The second names r2 and the hero, both ruled out above.
    // The third names r1 and then 0x7FFF, which is no unit and must be skipped without losing r1.
    for (const std::vector<uint8>& bytes :
         {std::vector<uint8>{0xFF, 0xFF, 0, 0}, std::vector<uint8>{1, 0, 2, 0, 0xFF, 0xFF},
          std::vector<uint8>{0, 0, 0xFF, 0x7F, 0xFF, 0xFF}})
    {
        GStreamBuffer stream;
        stream.Write(bytes.data(), uint32(bytes.size()));
        stream.Rewind();
        GUnitGroup read;
        logic.ReadUnitGroup(read, stream);
        // Of the three lists only the last starts with a zero byte, so this picks out the one that
        // leaves a member.
        if (bytes[0] == 0)
        {
            ASSERT_EQ(read.Members.GetCount(), 1);
            EXPECT_EQ(read.LeadUnit, r1);
        }
        else
        {
            EXPECT_EQ(read.Members.GetCount(), 0);
            EXPECT_EQ(read.LeadUnit, -1);
        }
    }
}

// Each row puts its units 3 apart along x, starting at 4, and asks for a group bound for Point.
// The rows vary the mix of kinds and the place of the point, because both change the lead, the
// speed and the radius.
TEST_F(MovementGroupTest, CreationRulesForLeadSpeedRadiusAndMembers)
{
    struct Case
    {
        const char* Name;
        std::vector<const char*> Kinds;
        GVector2 Point;
        // Expected: the lead by creation order (-1 none), move speed, radius,
        // member count.
        int32 Lead;
        // The slowest member's speed, so 0.15 with a truck among tanks. When the point lies inside
        // the spread the group gets 100 instead, which is far above what any kind here can do.
        float Speed;
        // 0.7 times the sum of the members' sizes, but at least 6. Three tanks and a truck give
        // 0.7 x 15 = 10.5; a helicopter and a tank give 0.7 x 8 = 5.6, raised to 6. A point inside
        // the spread replaces this with kGroupRadiusInside.
        float Radius;
        int32 Members;
    };
    const Case cases[] = {
        {"tanks and a truck: heaviest crusher leads, truck sets the pace",
         {"units/Tank.unit", "units/HeavyTank.unit", "units/Tank.unit", "units/Truck.unit"},
         {200.0f, 10.0f},
         1,
         kTruckSpeed,
         0.7f * 15.0f,
         4},
        {"air and ground: no lead",
         {"units/Helicopter.unit", "units/Tank.unit"},
         {200.0f, 10.0f},
         -1,
         kTankSpeed,
         6.0f,
         2},
        {"point inside the spread",
         {"units/Tank.unit", "units/Tank.unit", "units/Truck.unit"},
         {8.0f, 10.0f},
         -1,
         100.0f,
         kGroupRadiusInside,
         3},
        {"riflemen: small groups still get 6.0, the nearer of equals leads",
         {"units/Rifleman.unit", "units/Rifleman.unit"},
         {100.0f, 10.0f},
         1,
         kWalk,
         6.0f,
         2},
        {"artillery only: no group",
         {"units/Gun.unit", "units/Gun.unit"},
         {200.0f, 10.0f},
         -1,
         0.0f,
         6.0f,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A fresh world for each row, so that the count of zero groups checked for the artillery
        // row cannot be upset by a group left from an earlier row.
        GGameLogic& logic = Restart();
        std::vector<int32> units;
        float x = 4.0f;
        for (const char* kind : c.Kinds)
        {
            units.push_back(Create(kind, x, 10.0f));
            x += 3.0f;
        }
        GUnitGroup group = Group(units);
        const int32 g = logic.CreateMovementGroup(group, true, c.Point.x, c.Point.y);
        // CreateMovementGroup writes the radius back into the caller's group. It is checked before
        // the branch below because it holds even when no movement group comes of the call.
        EXPECT_FLOAT_EQ(group.Radius, c.Radius);
        if (c.Members == 0)
        {
            // A refusal answers -1, leaves no empty group behind and leaves the units' own group
            // numbers alone.
            EXPECT_EQ(g, -1);
            EXPECT_EQ(logic.GetMovementGroupCount(), 0);
            for (int32 index : units)
                EXPECT_EQ(Unit(index).MovementGroup, -1);
            continue;
        }
        ASSERT_GE(g, 0);
        const GMovementGroup& made = logic.GetMovementGroup(g);
        EXPECT_EQ(made.Members.GetCount(), c.Members);
        // The table gives the lead as a place in creation order, and units turns that into the
        // world index the group stores.
        EXPECT_EQ(made.LeadUnit, c.Lead < 0 ? -1 : units[c.Lead]);
        EXPECT_FLOAT_EQ(made.MoveSpeed, c.Speed);
        for (const GMovementGroupUnitProp& member : made.Members)
            EXPECT_EQ(Unit(int32(member.Unit)).MovementGroup, g);
        // The biggest unit is the first of the largest size, apart from the lead.
        EXPECT_EQ(made.BiggestUnit, units[0]);
        // In the first row this is the light tank while the heavy one leads, so the lead and the
        // biggest unit have to be kept as two separate things.
        EXPECT_EQ(logic.GetMovementGroupBiggestUnit(g), units[0]);
        // The angle is atan2 of x over z, so 0 faces +z and a quarter turn faces +x. All points
        // here lie straight along +x from the mean, which gives pi / 2.
        EXPECT_NEAR(made.FormationDir, std::atan2(c.Point.x - group.Point.x, c.Point.y - group.Point.y),
                    1e-5f);
    }
}

// First a group of four is asked for, of which two cannot walk along; then the remaining two are
// grouped again after being given the same formation.
TEST_F(MovementGroupTest, MembersFormedUpAlikeTravelAtTheSharedSpeedAndOthersAreLeftOut)
{
    GGameLogic& logic = Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 10.0f);
    const int32 lying = Create("units/Rifleman.unit", 20.0f, 10.0f);
    const int32 carried = Create("units/Rifleman.unit", 11.0f, 11.0f);
    // One unit lies down and one is carried by another. Both are named in the request, but neither
    // may become a member nor be given the group's number.
    Unit(lying).UnitStateProperties.ActiveState = UNITSTATE_LAY;
    Unit(carried).OwnerUnitIdx = a;
    GUnitGroup group = Group({a, b, lying, carried});
    const int32 g = logic.CreateMovementGroup(group, true, 200.0f, 10.0f);
    ASSERT_GE(g, 0);
    EXPECT_EQ(logic.GetMovementGroup(g).Members.GetCount(), 2);
    EXPECT_EQ(Unit(lying).MovementGroup, -1);
    EXPECT_EQ(Unit(carried).MovementGroup, -1);

    for (int32 index : {a, b})
        Unit(index).FormationType = FORMATION_COMPRESSED;
    GUnitGroup formed = Group({a, b});
    const int32 h = logic.CreateMovementGroup(formed, true, 200.0f, 10.0f);
    ASSERT_GE(h, 0);
    // With one formation shared by all members the speed no longer comes from the slowest of them,
    // which would be 0.05. It is the same 100 that a point inside the spread gives.
    EXPECT_FLOAT_EQ(logic.GetMovementGroup(h).MoveSpeed, 100.0f);
    EXPECT_EQ(logic.GetMovementGroupFormationType(h), FORMATION_COMPRESSED);
    // The old group went when its members joined the new one.
    EXPECT_EQ(logic.GetMovementGroupCount(), 1);
}

// One group is taken apart step by step: the lead dies, a member gets its own order, another
// changes stance, and finally one leaves so that a single unit remains. Each step starts from the
// state the one before left.
TEST_F(MovementGroupTest, LeavingDissolvingAndReplanning)
{
    GGameLogic& logic = Start();
    const int32 light = Create("units/Tank.unit", 10.0f, 10.0f);
    const int32 heavy = Create("units/HeavyTank.unit", 16.0f, 10.0f);
    const int32 second = Create("units/Tank.unit", 22.0f, 10.0f);
    const int32 truck = Create("units/Truck.unit", 28.0f, 10.0f);
    GUnitGroup group = Group({light, heavy, second, truck});
    GTarget* order = PointTarget(TARGET_TASK_MOVE, 200.0f, 10.0f);
    // A move order makes the group by itself, so no call to CreateMovementGroup is needed. The
    // heavy tank leads as the strongest crusher.
    logic.OrderGroup(group, order, false);
    order->Release();
    const int32 g = Unit(light).MovementGroup;
    ASSERT_GE(g, 0);
    EXPECT_EQ(logic.GetMovementGroupLeadUnit(g), heavy);
    // Reads the mark afresh at each call, so the checks below see what the latest step did.
    auto replans = [&](int32 index) { return Unit(index).NeedNewRouteInThisFrame; };
    // The frame's driver step clears the mark of the group's order.
    for (int32 index : {light, heavy, second, truck})
    {
        // Without this reset the marks set by the order itself would still be there, and the
        // checks after the lead's death would pass whatever happened.
        Unit(index).NeedNewRouteInThisFrame = false;
        Unit(index).SendGroup = false;
    }

    // The lead dies: the new lead crushes less, so everyone re-plans.
    Unit(heavy).StartDying(-1);
    // Nothing but StartDying was called, so dying alone has to take the unit out of its group,
    // without waiting for a logic frame.
    EXPECT_EQ(Unit(heavy).MovementGroup, -1);
    // Both remaining tanks crush alike, and the other one stands nearer the goal, yet this one
    // takes over. Distance to the goal, which settles a tie at creation, does not settle it here.
    EXPECT_EQ(logic.GetMovementGroupLeadUnit(g), light);
    EXPECT_TRUE(replans(light) && replans(second) && replans(truck));
    for (int32 index : {light, second, truck})
        Unit(index).NeedNewRouteInThisFrame = false;

    // A new order of its own takes the truck out; nothing else changes.
    GTarget* own = PointTarget(TARGET_TASK_MOVE, 0.0f, 100.0f);
    // An order given directly to a unit, not through OrderGroup, is what separates it from the
    // others.
    Unit(truck).AssignTarget(own, false);
    own->Release();
    EXPECT_EQ(Unit(truck).MovementGroup, -1);
    EXPECT_EQ(logic.GetMovementGroup(g).Members.GetCount(), 2);
    // The lead has not changed, so the routes stay valid and no one is asked to plan again.
    EXPECT_FALSE(replans(light) || replans(second));
    // The truck held the group at 0.15. Once it has gone the speed is worked out again and rises
    // to the tanks' 0.2.
    EXPECT_FLOAT_EQ(logic.GetMovementGroup(g).MoveSpeed, kTankSpeed);

    // A stance change keeps the unit in its group.
    GTarget* stance = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
    // AssignTarget therefore has to look at the task: a move takes a unit out of its group, as the
    // truck showed, but this task does not.
    Unit(second).AssignTarget(stance, false);
    stance->Release();
    EXPECT_EQ(Unit(second).MovementGroup, g);

    // One member left: the group ends and the last member re-plans alone.
    logic.UpdateUnitMovementGroup(Unit(second));
    EXPECT_EQ(Unit(light).MovementGroup, -1);
    // The number itself must turn invalid, not just lose its members, since GetMovementGroup is
    // fatal for a group that does not exist.
    EXPECT_FALSE(logic.IsMovementGroup(g));
    EXPECT_EQ(logic.GetMovementGroupCount(), 0);
    // The mark was cleared after the lead's death and found clear after the truck left, so it can
    // only have been set by the end of the group.
    EXPECT_TRUE(replans(light));
}

TEST_F(MovementGroupTest, InvalidGroupIndexIsFatal)
{
    GGameLogic& logic = Start();
    // A death test runs its statement in a process of its own and matches the message, so the
    // failure does not end the whole test run.
    EXPECT_DEATH(logic.GetMovementGroup(3), "Invalid movement group 3");
    EXPECT_DEATH(logic.GetMovementGroupUnitFormationVect(77), "unit not exists with:77 WorldIdx");
    // The lead getter is lenient where the others are not: -1, the number of a unit without a
    // group, is answered with -1 and may be passed unchecked.
    EXPECT_EQ(logic.GetMovementGroupLeadUnit(-1), -1);
}

// --- Formations ------------------------------------------------------------------

TEST_F(MovementGroupTest, LineRowsAreCentredWithHeroesInTheMiddleAndSupportBehind)
{
    GGameLogic& logic = Start();
    // One step in a row is 2.2 times the rifleman's size of 2/3, about 1.47. The rows stand half a
    // step before and behind the centre, so z is about +0.73 or -0.73.
    const float s = 2.2f * (2.0f / 3.0f);
    struct Case
    {
        std::vector<const char*> Kinds;
        // Expected offset along the row (x, in steps) per member, and row (z,
        // +0.5 front, -0.5 back, in steps).
        std::vector<GVector2> Steps;
    };
    // Direction 0 faces +z; the row runs along x with the first sorted
    // member (largest key cos(a) z + sin(a) x, a = -pi/2: smallest x) at
    // +1.5 steps along (sin a, cos a) = (-1, 0).
    const Case cases[] = {
        {{"units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit"},
         {{-1.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {1.5f, 0.5f}}},
        {{"units/Hero.unit", "units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit",
          "units/Rifleman.unit"},
         {{0.0f, 0.5f}, {-1.0f, 0.5f}, {-2.0f, 0.5f}, {1.0f, 0.5f}, {2.0f, 0.5f}}},
        {{"units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit",
          "units/Medic.unit"},
         {{-1.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {1.5f, 0.5f}, {0.0f, -0.5f}}},
    };
    // One logic serves all rows. In the second row the hero is created at the smallest x and would
    // sort to the end, yet it must get offset 0 while the riflemen keep their order around it. In
    // the third, the medic is alone in the back row and therefore centred at 0.
    for (const Case& c : cases)
    {
        std::vector<int32> units;
        float x = 10.0f;
        for (const char* kind : c.Kinds)
        {
            units.push_back(Create(kind, x, 10.0f));
            x += 2.0f;
        }
        GUnitGroup group = Group(units);
        // Without a goal point the group just gathers the units, and the layout comes from the
        // explicit call that follows.
        const int32 g = logic.CreateMovementGroup(group, false);
        ASSERT_GE(g, 0);
        logic.ComputeFormationSlots(g, FORMATION_LINE, 0.0f);
        EXPECT_FLOAT_EQ(logic.GetMovementGroupFormationDir(g), 0.0f);
        const GMovementGroup& made = logic.GetMovementGroup(g);
        for (size_t i = 0; i < units.size(); ++i)
        {
            EXPECT_NEAR(made.Members[int32(i)].FormationOffset.x, c.Steps[i].x * s, 1e-4f)
                << c.Kinds.size() << " " << i;
            EXPECT_NEAR(made.Members[int32(i)].FormationOffset.y, c.Steps[i].y * s, 1e-4f)
                << c.Kinds.size() << " " << i;
        }
        // The units of this row are removed so that the next row starts on an empty field.
        for (int32 index : units)
            World().RemoveUnit(index);
    }
}

// Members on one spot tie on their sort key: the lower world index takes
// the far end of the row, whatever the sort's implementation.
TEST_F(MovementGroupTest, LineBreaksTiesByWorldIndex)
{
    GGameLogic& logic = Start();
    const float s = 2.2f * (2.0f / 3.0f);
    const int32 first = Create("units/Rifleman.unit", 30.0f, 30.0f);
    const int32 second = Create("units/Rifleman.unit", 30.0f, 30.0f);
    // The higher index is listed first on purpose. If the order of the list broke the tie, the two
    // checks below would come out swapped.
    GUnitGroup group = Group({second, first});
    const int32 g = logic.CreateMovementGroup(group, false);
    ASSERT_GE(g, 0);
    logic.ComputeFormationSlots(g, FORMATION_LINE, 0.0f);
    EXPECT_NEAR(logic.GetMovementGroupUnitFormationVect(first).x, -0.5f * s, 1e-5f);
    EXPECT_NEAR(logic.GetMovementGroupUnitFormationVect(second).x, 0.5f * s, 1e-5f);
}

TEST_F(MovementGroupTest, CompressedRingsHoldSixPerRingAtLatticeSpacing)
{
    GGameLogic& logic = Start();
    std::vector<int32> units;
    // Nineteen units fill the centre and two whole rings: 1 + 6 + 12. The hero is the sixth, at
    // the start of the second row of the starting grid, so it is neither first in the list nor in
    // the middle when the layout begins.
    for (int32 i = 0; i < 19; ++i)
        units.push_back(Create(i == 5 ? "units/Hero.unit" : "units/Rifleman.unit",
                               10.0f + float(i % 5) * 2.0f, 10.0f + float(i / 5) * 2.0f));
    GUnitGroup group = Group(units);
    const int32 g = logic.CreateMovementGroup(group, false);
    ASSERT_GE(g, 0);
    logic.ComputeFormationSlots(g, FORMATION_COMPRESSED, 0.0f);
    // The lattice step is three times the rifleman's size of 2/3, which is 2.
    const float l = 3.0f * (2.0f / 3.0f);
    int32 perRing[4] = {};
    const GMovementGroup& made = logic.GetMovementGroup(g);
    for (const GMovementGroupUnitProp& member : made.Members)
    {
        // Measured in lattice steps and rounded up, a distance gives the ring. Ring 2 has places
        // at about 1.73 and at 2, and both round to 2. The small amount taken off below keeps an
        // exact 1 or 2 with a rounding error from landing one ring too far out.
        const float d = member.FormationOffset.Length() / l;
        // Ring r places lie between r cos(pi/6) and r lattice steps out.
        const int32 ring = int32(std::ceil(d - 1e-3f));
        // This has to be an assertion that stops the test, since the ring is used as an index into
        // an array of four.
        ASSERT_LT(ring, 4);
        ++perRing[ring];
        // No two members share a place; neighbours are a lattice step apart.
        for (const GMovementGroupUnitProp& other : made.Members)
            if (&other != &member)
            {
                // One per cent is allowed for rounding, as direct neighbours are exactly one step
                // apart.
                EXPECT_GT((other.FormationOffset - member.FormationOffset).Length(), l * 0.99f);
            }
    }
    EXPECT_EQ(perRing[0], 1);
    EXPECT_EQ(perRing[1], 6);
    EXPECT_EQ(perRing[2], 12);
    // The hero stands in the centre.
    EXPECT_FLOAT_EQ(made.Members[5].FormationOffset.Length(), 0.0f);
}

TEST_F(MovementGroupTest, ScatterIsTheSameEveryTimeLeavesTheSeedAndEndsForAnySize)
{
    GGameLogic& logic = Start();
    std::vector<int32> units;
    // Units pile up from round to round, and each round groups all of them again, which takes them
    // out of the group of the round before. The layout has to come to an end for every size from 2
    // to 64.
    for (int32 n = 1; n <= 64; ++n)
    {
        units.push_back(
            Create("units/Rifleman.unit", 10.0f + float(n % 8) * 2.0f, 10.0f + float(n / 8) * 2.0f));
        if (n < 2)
            continue;
        GUnitGroup group = Group(units);
        const int32 g = logic.CreateMovementGroup(group, false);
        ASSERT_GE(g, 0) << n;
        // Read after the group has been made, so that the later comparison covers the layout
        // alone.
        const int32 seed = World().GetRandomSeed();
        logic.ComputeFormationSlots(g, FORMATION_SCATTER, 0.0f);
        std::vector<float> first;
        for (const GMovementGroupUnitProp& member : logic.GetMovementGroup(g).Members)
            first.insert(first.end(), {member.FormationOffset.x, member.FormationOffset.y});
        // Same group, same type and same direction: the second result must equal the first
        // exactly, so the scatter may depend on nothing but its inputs.
        logic.ComputeFormationSlots(g, FORMATION_SCATTER, 0.0f);
        std::vector<float> again;
        for (const GMovementGroupUnitProp& member : logic.GetMovementGroup(g).Members)
            again.insert(again.end(), {member.FormationOffset.x, member.FormationOffset.y});
        EXPECT_EQ(first, again) << n;
        // The layout must not draw from the world's random sequence, or ordering a scatter would
        // change the random results that come after it.
        EXPECT_EQ(World().GetRandomSeed(), seed) << n;
        // The lattice: the first of 1, 7, 19, 37, ... at least 5n points,
        // so no place lies farther out than its last ring.
        int32 rings = 0;
        // The points add up ring by ring. For two units at least 10 are wanted: 1, 7, then 19, so
        // two rings and no place farther than 4 from the centre. For 64 units 320 are wanted,
        // which takes ten rings with 331 points.
        for (int32 points = 1; points < 5 * n; points += 6 * ++rings)
        {
        }
        const float l = 3.0f * (2.0f / 3.0f);
        // The list holds x and y in turn, hence the step of two.
        for (size_t i = 0; i < first.size(); i += 2)
            EXPECT_LE(std::hypot(first[i], first[i + 1]), float(rings) * l + 1e-3f) << n;
        // Neighbouring points are 2 apart and the next nearest about 3.46, so a distance above 2.1
        // proves that at least one step was left between the two.
        if (n == 2)
        {
            // 19 points; two members never on neighbouring points.
            EXPECT_GT(std::hypot(first[0] - first[2], first[1] - first[3]), 3.0f * (2.0f / 3.0f) + 0.1f) << n;
        }
    }
}

TEST_F(MovementGroupTest, ZeroSizedFirstMemberRefusesTheLatticeLayouts)
{
    GGameLogic& logic = Start();
    // The lattice step is a multiple of the size, so a size of 0 would put all places on one spot.
    // The rifleman beside it has a normal size, which shows that the first member's size is the
    // one that counts.
    Prototypes.Add<GPInfantryUnit>("units/Flat.unit", 0.0f).Drivers.Add(new GPWalkerDriver());
    const int32 a = Create("units/Flat.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Rifleman.unit", 14.0f, 10.0f);
    GUnitGroup group = Group({a, b});
    const int32 g = logic.CreateMovementGroup(group, true, 100.0f, 10.0f);
    ASSERT_GE(g, 0);
    const GVector2 before = logic.GetMovementGroup(g).Members[1].FormationOffset;
    // Two layouts that need the lattice and two numbers that name no formation. All four must
    // leave the offsets made at creation as they were.
    for (int32 type : {int32(FORMATION_SCATTER), int32(FORMATION_COMPRESSED), -1, 7})
    {
        logic.ComputeFormationSlots(g, type, 0.0f);
        EXPECT_EQ(logic.GetMovementGroup(g).Members[1].FormationOffset.x, before.x) << type;
    }
    // A refusal caused by the size must leave a line in the log naming the formation, not pass
    // silently.
    EXPECT_NE(Log().find("Formation 0 refused"), std::string::npos);
}

TEST_F(MovementGroupTest, FittingAtTheGoalPlacesMembersApartAndPutsThemBack)
{
    GGameLogic& logic = Start();
    std::vector<int32> units;
    // Six tanks 5 apart, from x = 40 to 65. The goal at x = 50 lies among them, which the check on
    // the radius below confirms.
    for (int32 i = 0; i < 6; ++i)
        units.push_back(Create("units/Tank.unit", 40.0f + float(i) * 5.0f, 40.0f));
    std::vector<GPoint3> positions;
    for (int32 index : units)
        positions.push_back(Unit(index).Pos);
    // The same call with two tasks: a move gets places fitted at the goal, whereas boarding must
    // keep the offsets the group was created with.
    for (GTargetTask task : {TARGET_TASK_MOVE, TARGET_TASK_GO_ABOARD})
    {
        GUnitGroup group = Group(units);
        const int32 g = logic.CreateMovementGroup(group, true, 50.0f, 40.0f);
        ASSERT_GE(g, 0);
        ASSERT_EQ(group.Radius, kGroupRadiusInside);
        std::vector<GVector2> created;
        // A copy is needed, because fitting overwrites the offsets in the group itself.
        for (const GMovementGroupUnitProp& member : logic.GetMovementGroup(g).Members)
            created.push_back(member.FormationOffset);
        GTarget* target = PointTarget(task, 50.0f, 40.0f);
        logic.FitFormationAtGoal(g, target, group);
        target->Release();
        const GMovementGroup& made = logic.GetMovementGroup(g);
        for (int32 i = 0; i < made.Members.GetCount(); ++i)
        {
            const GVector2 f = made.Members[i].FormationOffset;
            if (task == TARGET_TASK_GO_ABOARD)
            {
                EXPECT_EQ(f.x, created[i].x);
                EXPECT_EQ(f.y, created[i].y);
                continue;
            }
            // Each pair is compared once. The offsets must be at least one tank size apart, so
            // that no two members are sent to the same place.
            for (int32 j = 0; j < i; ++j)
                EXPECT_GE((made.Members[j].FormationOffset - f).Length(), 4.0f) << i << " " << j;
        }
        for (size_t i = 0; i < units.size(); ++i)
        {
            // Compared exactly: after the fitting the units have to stand where they stood before,
            // without even a rounding error.
            EXPECT_EQ(Unit(units[i]).Pos.x, positions[i].x);
            EXPECT_EQ(Unit(units[i]).Pos.z, positions[i].z);
        }
    }
}

TEST_F(MovementGroupTest, MoveGoalForAUnitTarget)
{
    // The same target object is used for three answers: a lone mover, a mover in a group, and an
    // attack. ComputeMoveGoal is asked directly, so no order is given.
    GGameLogic& logic = Start();
    const int32 mover = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 other = Create("units/Rifleman.unit", 10.0f, 14.0f);
    const int32 tank = Create("units/Tank.unit", 40.0f, 10.0f);
    GTarget* target = new GTarget(TARGET_TASK_MOVE);
    target->SetUnit(tank);
    target->Point = Unit(tank).Pos;
    // Alone: touching the tank on the mover's side.
    GVector2 goal = logic.ComputeMoveGoal(Unit(mover), *target);
    // The two sizes are added to get the touching distance: 4 + 2/3 short of 40 on the near side
    // gives x of about 35.33.
    EXPECT_NEAR(goal.x, 40.0f - (4.0f + 2.0f / 3.0f), 1e-4f);
    EXPECT_NEAR(goal.y, 10.0f, 1e-4f);
    // In a group: its offset turned to face the target, R short of it.
    GUnitGroup group = Group({mover, other});
    ASSERT_GE(logic.CreateMovementGroup(group, true, 40.0f, 10.0f), 0);
    const GVector2 f = logic.GetMovementGroupUnitFormationVect(mover);
    goal = logic.ComputeMoveGoal(Unit(mover), *target);
    // The mean of the two riflemen, at z = 10 and z = 14. The group's approach is measured from
    // here, not from the mover's own position.
    const GVector2 c(10.0f, 12.0f);
    // The way from the centre to the tank is (30, -2). It is cut to the touching length of about
    // 4.67, which gives roughly (4.66, -0.31); the group's place is that far short of the target.
    const GVector2 d =
        (GVector2(40.0f, 10.0f) - c) * ((4.0f + 2.0f / 3.0f) / (GVector2(40.0f, 10.0f) - c).Length());
    const float b = std::atan2(d.x, d.y);
    // The offset is turned by the angle of approach, so the formation faces the target instead of
    // keeping its direction on the map.
    EXPECT_NEAR(goal.x, 40.0f - d.x + f.x * std::cos(b) + f.y * std::sin(b), 1e-3f);
    EXPECT_NEAR(goal.y, 10.0f - d.y - f.x * std::sin(b) + f.y * std::cos(b), 1e-3f);
    target->Task = TARGET_TASK_ATTACK;
    goal = logic.ComputeMoveGoal(Unit(mover), *target);
    // An attack ignores both the touching distance and the offset: the goal is the target's own
    // position.
    EXPECT_FLOAT_EQ(goal.x, 40.0f);
    target->Release();
}

// A member looks for the free spot at its place with the members already
// under way standing at their routes' ends, so no two pick one spot; they
// are put back where they stood (and in their parcels) afterwards.
TEST_F(MovementGroupTest, AMemberPicksItsSpotWithTheOthersAtTheirRoutesEnds)
{
    GGameLogic& logic = Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    GUnitGroup group = Group({a, b});
    ASSERT_GE(logic.CreateMovementGroup(group, true, 102.0f, 160.0f), 0);
    const GVector2 fb = logic.GetMovementGroupUnitFormationVect(b);
    // The place meant for b on the map: the goal plus its offset in the formation.
    const GPoint2 slot(102.0f + fb.x, 160.0f + fb.y);
    GDriver& da = *Unit(a).GetActiveDriver();
    GDriver& db = *Unit(b).GetActiveDriver();
    struct Case
    {
        const char* What;
        bool ARouted;
        bool Moved;
    };
    const Case cases[] = {
        {"the other has no route yet", false, false},
        {"the other's route ends on the slot", true, true},
    };
    for (const Case& c : cases)
    {
        // The route of the other member is the only thing that changes between the rows, so it is
        // emptied first and then filled by hand if the row asks for it.
        da.GlobalRoutePoints.Clear();
        if (c.ARouted)
        {
            GGlobalRoutePoint end;
            end.Pos = slot;
            // The single point is marked as the end of a stretch and lies exactly on b's place, so
            // a stands in b's way there only if its route's end is taken into account.
            end.LocalRouteEnd = true;
            da.GlobalRoutePoints.Add(end);
        }
        GTarget* target = PointTarget(TARGET_TASK_MOVE, 102.0f, 160.0f);
        db.SetTarget(target);
        target->Release();
        ASSERT_NE(db.GetMoveTarget(), nullptr) << c.What;
        // Called directly, so the choice of the spot is tested without planning a route.
        db.ComputeGlobalRouteTargetPoint();
        const float off = (GVector2(db.GlobalRouteTargetPoint.x, db.GlobalRouteTargetPoint.y) -
                           GVector2(slot.x, slot.y)).Length();
        // With the place taken, b has to give way by more than 0.6, a little less than a
        // rifleman's size. With no route to look at, it gets its place exactly.
        if (c.Moved)
            EXPECT_GT(off, 0.6f) << c.What;
        else
            EXPECT_LT(off, 1e-4f) << c.What;
        EXPECT_EQ(Unit(a).Pos.x, 100.0f) << c.What;
        EXPECT_EQ(Unit(a).Pos.z, 100.0f) << c.What;
        GArray<int32> around;
        // The stored position alone would not show an entry left in the wrong parcel. This search
        // goes by area: a must be found near its old place, and b, 4 away, must not be.
        World().GetUnitsInArea(100.0f, 100.0f, 1.0f, false, nullptr, around, true);
        EXPECT_TRUE(around.GetCount() == 1 && around[0] == a) << c.What;
    }
}

// A member takes the route of its group's biggest unit shifted by the
// difference of their places; while the leader is about to plan, it waits
// with an empty route.
TEST_F(MovementGroupTest, MembersFollowTheBiggestUnitsRouteShiftedByTheirPlaces)
{
    GGameLogic& logic = Start();
    const int32 tank = Create("units/Tank.unit", 40.0f, 40.0f);
    const int32 rifleman = Create("units/Rifleman.unit", 46.0f, 40.0f);
    GUnitGroup group = Group({tank, rifleman});
    // The goal's x of 43 is the middle between the two units, and its z is 100 ahead of them.
    GTarget* order = PointTarget(TARGET_TASK_MOVE, 43.0f, 140.0f);
    logic.OrderGroup(group, order, false);
    order->Release();
    const int32 g = Unit(rifleman).MovementGroup;
    ASSERT_GE(g, 0);
    ASSERT_EQ(logic.GetMovementGroupBiggestUnit(g), tank);
    const GVector2 shift =
        logic.GetMovementGroupUnitFormationVect(rifleman) - logic.GetMovementGroupUnitFormationVect(tank);
    // The offsets made at creation keep the distance the units stood apart: 46 - 40 = 6.
    EXPECT_NEAR(shift.x, 6.0f, 1e-4f);
    GDriver& lead = *Unit(tank).GetActiveDriver();
    GDriver& member = *Unit(rifleman).GetActiveDriver();
    ASSERT_NE(lead.GetMoveTarget(), nullptr);
    ASSERT_NE(member.GetMoveTarget(), nullptr);

    // Puts the tank in the state of a leader that has a new target but no route yet.
    lead.ClearRoutes();
    lead.TargetChanged = true;
    // True does not mean that there is a route: a member that waits also answers true, and only
    // its empty list of points tells the two apart.
    EXPECT_TRUE(member.PlanGlobalRoute());
    EXPECT_EQ(member.GlobalRoutePoints.GetCount(), 0) << "waits for the leader";

    // The order matters from here: the leader has to plan before the member, which has nothing to
    // copy until then.
    lead.TargetChanged = false;
    ASSERT_TRUE(lead.PlanGlobalRoute());
    ASSERT_TRUE(member.PlanGlobalRoute());
    ASSERT_EQ(member.GlobalRoutePoints.GetCount(), lead.GlobalRoutePoints.GetCount());
    for (int32 i = 0; i < lead.GlobalRoutePoints.GetCount(); ++i)
    {
        EXPECT_NEAR(member.GlobalRoutePoints[i].Pos.x, lead.GlobalRoutePoints[i].Pos.x + shift.x, 1e-4f) << i;
        EXPECT_NEAR(member.GlobalRoutePoints[i].Pos.y, lead.GlobalRoutePoints[i].Pos.y + shift.y, 1e-4f) << i;
        // The marks that cut the route into stretches are copied along with the points, so the
        // member's route is divided at the same places as the leader's.
        EXPECT_EQ(member.GlobalRoutePoints[i].LocalRouteEnd, lead.GlobalRoutePoints[i].LocalRouteEnd) << i;
    }
    // The leader plans its own.
    EXPECT_GT(lead.GlobalRoutePoints.GetCount(), 1) << "a 100-unit order is cut into stretches";
}

// --- Group orders ----------------------------------------------------------------

TEST_F(MovementGroupTest, SixTasksMoveAsAGroupAndTheRestGoToEachUnit)
{
    struct Case
    {
        GTargetTask Task;
        bool Grouped;
    };
    const Case cases[] = {
        {TARGET_TASK_MOVE, true},    {TARGET_TASK_ATTACK, true},    {TARGET_TASK_ATTACK_MOVE, true},
        {TARGET_TASK_PATROL, true},  {TARGET_TASK_GO_ABOARD, true}, {TARGET_TASK_LAND, true},
        {TARGET_TASK_REPAIR, false}, {TARGET_TASK_MEDIC, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.Task));
        // A new world per task, so that the count of groups below speaks for this task alone.
        GGameLogic& logic = Restart();
        const int32 a = Create("units/Tank.unit", 10.0f, 10.0f);
        const int32 b = Create("units/Tank.unit", 16.0f, 10.0f);
        GUnitGroup group = Group({a, b});
        GTarget* target = PointTarget(c.Task, 200.0f, 10.0f);
        logic.OrderGroup(group, target, false);
        target->Release();
        EXPECT_EQ(Unit(a).MovementGroup >= 0, c.Grouped);
        // Holds in both cases: grouped units share one number, and ungrouped ones both have -1.
        EXPECT_EQ(Unit(a).MovementGroup, Unit(b).MovementGroup);
        EXPECT_EQ(logic.GetMovementGroupCount(), c.Grouped ? 1 : 0);
    }
}

// A helicopter ordered to land on its own takes its own landing point:
// the wanted point when it is free, else a spot of the rings round it; on
// the ground it finds none and the order stops there.
TEST_F(MovementGroupTest, ALandingOrderTakesTheHelicoptersOwnLandingSpot)
{
    struct Case
    {
        const char* Name;
        bool InTheAir;
        bool Blocked;
        bool Ordered;
    };
    const Case cases[] = {
        {"a free point", true, false, true},
        {"a point a truck stands on", true, true, true},
        {"on the ground", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GGameLogic& logic = Restart();
        const int32 heli = Create("units/Helicopter.unit", 10.0f, 10.0f);
        // Set by hand, as no frames run here in which the helicopter could take off.
        Unit(heli).InTheAir = c.InTheAir;
        if (c.Blocked)
            Create("units/Truck.unit", 100.0f, 10.0f);
        // A group of one is enough, since the landing spot is looked for even when no movement
        // group can be formed.
        GUnitGroup group = Group({heli});
        GTarget* target = PointTarget(TARGET_TASK_LAND, 100.0f, 10.0f);
        logic.OrderGroup(group, target, false);
        target->Release();
        const GTarget* order = Unit(heli).PrimaryTarget;
        if (!c.Ordered)
        {
            // No spot means no order at all, rather than one to the point that was asked for.
            EXPECT_EQ(order, nullptr);
            continue;
        }
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->Task, TARGET_TASK_LAND);
        const float away = std::hypot(order->Point.x - 100.0f, order->Point.z - 10.0f);
        // The truck stands exactly on the wanted point, so the spot must move away from it. On
        // free ground the point is taken unchanged.
        if (c.Blocked)
            EXPECT_GT(away, 1.0f);
        else
            EXPECT_FLOAT_EQ(away, 0.0f);
    }
}

TEST_F(MovementGroupTest, LineTurnsOnlyBeyondTheToleranceAndALoneUnitFollowsATargetUnit)
{
    GGameLogic& logic = Start();
    std::vector<int32> units;
    for (int32 i = 0; i < 3; ++i)
    {
        units.push_back(Create("units/Rifleman.unit", 20.0f + float(i), 20.0f));
        // The members already stand in a line, so the orders below keep that formation and only
        // decide whether it turns.
        Unit(units.back()).FormationType = FORMATION_LINE;
    }
    struct Case
    {
        float X;
        bool Turns;
    };
    // The line faces +z (direction 0) from (21, 20): s is the sideways
    // distance of the point, -x.
    const Case cases[] = {
        {21.0f + 1.3f, false}, {21.0f - 1.3f, false}, {21.0f + 1.4f, true}, {21.0f - 30.0f, true}};
    for (const Case& c : cases)
    {
        GUnitGroup group = Group(units);
        GTarget* target = PointTarget(TARGET_TASK_MOVE, c.X, 120.0f);
        logic.OrderGroup(group, target, false);
        target->Release();
        const int32 g = Unit(units[0]).MovementGroup;
        ASSERT_GE(g, 0);
        const float dir = logic.GetMovementGroupFormationDir(g);
        if (c.Turns)
        {
            const float side = c.X > 21.0f ? 1.0f : -1.0f;
            // The tolerance is 4/3, twice a rifleman's size, so 1.3 to the side keeps the
            // direction and 1.4 turns it. The angle is taken from the edge of the tolerance, not
            // from the centre: for x = -9 the edge is at about 19.67, which gives atan2(-28.67,
            // 100), about -0.28.
            const float q = 21.0f + side * 4.0f / 3.0f;
            EXPECT_NEAR(dir, std::atan2(c.X - q, 100.0f), 1e-5f) << c.X;
        }
        else
            EXPECT_FLOAT_EQ(dir, 0.0f) << c.X;
        // Turned back to +z, because the next order to the same units starts from the direction
        // they have now.
        logic.SetMovementGroupFormationDir(g, 0.0f);
    }

    // A unit that forms no group still gets an order on a target unit (the
    // unit's own refresh then follows the target).
    const int32 truck = Create("units/Truck.unit", 60.0f, 60.0f);
    const int32 tank = Create("units/Tank.unit", 100.0f, 100.0f, 0.5f);
    Unit(tank).SeenByPlayer[0] = true;
    GUnitGroup alone = Group({truck});
    GTarget* onTank = new GTarget(TARGET_TASK_MOVE);
    onTank->SetUnit(tank);
    logic.OrderGroup(alone, onTank, false);
    onTank->Release();
    ASSERT_NE(Unit(truck).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(truck).PrimaryTarget->UnitIdx, tank);
    // One unit is too few for a group, so the order reaches it directly and it keeps -1.
    EXPECT_EQ(Unit(truck).MovementGroup, -1);
}

TEST_F(MovementGroupTest, ScriptOrdersAnswerTheirCodes)
{
    GGameLogic& logic = Start();
    const int32 a = Create("units/Tank.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Tank.unit", 16.0f, 10.0f);
    GArray<int32> list;
    list.Add(a);
    list.Add(b);
    GArray<int32> dead;
    // An index that no unit has, used both as a list of orderable units and, further down, as a
    // target.
    dead.Add(999);
    // Each kind of failure has its own code: 11 for a target unit that does not exist and 15 for
    // the path point. Neither may leave an order with the units, which the check after them
    // confirms.
    EXPECT_EQ(logic.ScriptOrderUnitsOnUnit(list, TARGET_TASK_ATTACK, 999, 0, false), 11);
    EXPECT_EQ(logic.ScriptOrderUnitsToPathPoint(list, TARGET_TASK_MOVE, 5, false), 15);
    EXPECT_EQ(Unit(a).PrimaryTarget, nullptr);
    // A list in which no unit exists is not an error: nothing is ordered and the answer is 0, the
    // same as for success.
    EXPECT_EQ(logic.ScriptOrderUnits(dead, TARGET_TASK_MOVE, false), 0);
    EXPECT_EQ(logic.ScriptOrderUnitsToPoint(list, TARGET_TASK_ATTACK_MOVE, GVector2(100.0f, 12.0f), 6, false),
              0);
    ASSERT_NE(Unit(a).PrimaryTarget, nullptr);
    // The 6 passed above as the gunner arrives in the order itself, not just the task and the
    // point.
    EXPECT_EQ(Unit(a).PrimaryTarget->GunnerType, GUNNERTYPE_AA_MISSILE);
    EXPECT_GE(Unit(a).MovementGroup, 0);
}

// --- Saved form -----------------------------------------------------------------

// The block written inside its chunk, as a saved game holds it, and the
// stream left at the chunk's start for reading.
template <typename Write> void InChunk(GStreamBuffer& stream, Write write)
{
    // The loaders read from inside an open chunk, so the chunk has to be closed first, then the
    // stream rewound and the chunk opened again for reading.
    stream.BeginWriteChunk(GStream::MakeTag("MGRP"));
    write(stream);
    stream.EndWriteChunk();
    stream.Rewind();
    stream.BeginReadChunk();
}

TEST_F(MovementGroupTest, SavedGroupsReadBackAndTheMendDropsWhatNamesNoMember)
{
    GGameLogic& logic = Start();
    const int32 a = Create("units/Tank.unit", 10.0f, 10.0f);
    const int32 b = Create("units/HeavyTank.unit", 16.0f, 10.0f);
    const int32 c = Create("units/Truck.unit", 22.0f, 10.0f);
    const int32 d = Create("units/Tank.unit", 28.0f, 10.0f);
    GUnitGroup group = Group({a, b, c, d});
    const int32 g = logic.CreateMovementGroup(group, true, 200.0f, 10.0f);
    ASSERT_GE(g, 0);
    ASSERT_EQ(logic.GetMovementGroupLeadUnit(g), b);
    // Taken before anything is saved, to compare with the state after the first reload.
    const uint64 hash = logic.HashMovementGroups(0);
    auto reload = [&]
    {
        GStreamBuffer saved;
        InChunk(saved, [&](GStream& stream) { logic.SaveMovementGroups(stream); });
        // Loading and mending are two steps. Loading takes the record as it is, and mending then
        // compares it with the units in the world, which must therefore be there already.
        logic.LoadMovementGroups(saved);
        logic.MendMovementGroups();
    };
    reload();
    // A sound group passes through saving, loading and mending without any change that the hash
    // can see.
    EXPECT_EQ(logic.HashMovementGroups(0), hash);

    // The heavy tank's slot is freed behind the group's back and the truck
    // names no group: both are dropped and the lead is worked out again.
    World().RemoveUnit(b);
    // Only the unit's side of the link is cut; the group still lists the truck. The mend believes
    // the unit.
    Unit(c).MovementGroup = -1;
    reload();
    ASSERT_TRUE(logic.IsMovementGroup(g));
    EXPECT_EQ(logic.GetMovementGroup(g).Members.GetCount(), 2);
    // The heavy tank led before, so a lead that stayed unchanged would now name an empty slot.
    EXPECT_EQ(logic.GetMovementGroupLeadUnit(g), a);
    EXPECT_EQ(logic.GetMovementGroupBiggestUnit(g), a);
    // A group left with one member is dissolved.
    Unit(d).MovementGroup = 5;
    reload();
    // The tank with the wrong number is dropped, which leaves one member, and one is too few. Both
    // units end up with -1, so no number without a group remains.
    EXPECT_FALSE(logic.IsMovementGroup(g));
    EXPECT_EQ(Unit(a).MovementGroup, -1);
    EXPECT_EQ(Unit(d).MovementGroup, -1);

    // Damaged records: a member count beyond the bytes, a number that is no
    // number; the error leaves no group.
    auto record = [](GStream& stream, uint32 members, float speed)
    {
        // Writes one group by hand. The fields have to follow the order in which a group is
        // loaded, so a change to the saved form must be made here as well.
        stream.WriteU32(1);
        GMapStream::WriteI32(stream, -1);
        GMapStream::WriteI32(stream, 1);
        GMapStream::WriteI32(stream, 0x7FFFFFFF);
        stream.WriteU32(members);
        stream.WriteFloat(speed);
        for (int32 value : {-1, -1})
            GMapStream::WriteI32(stream, value);
        stream.WriteFloat(0.0f);
    };
    // The first row promises 100000 members and brings no bytes for them; the second has no
    // members but a speed that is not a number. Each must fail for its own reason.
    for (auto [members, speed] : {std::pair<uint32, float>{100000u, 1.0f}, {0u, NAN}})
    {
        GStreamBuffer stream;
        InChunk(stream, [&](GStream& out) { record(out, members, speed); });
        EXPECT_THROW(logic.LoadMovementGroups(stream), GError) << members;
        // A failed load must not leave the group it had begun to read.
        EXPECT_EQ(logic.GetMovementGroupCount(), 0);
    }
    GStreamBuffer empty;
    InChunk(empty, [&](GStream& out) { record(out, 0, 1.0f); });
    logic.LoadMovementGroups(empty);
    // The same record with sound values does load, which shows that the two errors above came from
    // the values and not from the form. The group without members goes only with the mend.
    EXPECT_EQ(logic.GetMovementGroupCount(), 1);
    logic.MendMovementGroups();
    EXPECT_EQ(logic.GetMovementGroupCount(), 0);
}

// A member that boards a vehicle leaves its group at once: the record no
// longer lists it, and a group left with one member ends.
TEST_F(MovementGroupTest, BoardingAVehicleTakesTheMemberOutOfItsGroup)
{
    GGameLogic& logic = Start();
    const int32 truck = Create("units/Truck.unit", 40.0f, 40.0f);
    // A unit hands out its prototype as constant. The cast opens the truck's kind for this test so
    // that it can carry soldiers; it changes the kind itself, not just this one truck.
    auto& kind = const_cast<GPVehicleUnit&>(static_cast<const GPVehicleUnit&>(*Unit(truck).GetPrototype()));
    kind.StorageCapacity = 4;
    kind.StorageType = STORAGETYPE_ALL;
    const int32 a = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 10.0f);
    const int32 c = Create("units/Rifleman.unit", 14.0f, 10.0f);
    GUnitGroup group = Group({a, b, c});
    GTarget* order = PointTarget(TARGET_TASK_MOVE, 100.0f, 10.0f);
    logic.OrderGroup(group, order, false);
    order->Release();
    const int32 g = Unit(a).MovementGroup;
    ASSERT_GE(g, 0);
    ASSERT_EQ(logic.GetMovementGroup(g).Members.GetCount(), 3);

    auto& carrier = static_cast<GContainerUnit&>(Unit(truck));
    // StoreUnit alone must end the membership: no frame runs and no group function is called in
    // between.
    ASSERT_TRUE(carrier.StoreUnit(a));
    EXPECT_EQ(Unit(a).MovementGroup, -1);
    ASSERT_TRUE(logic.IsMovementGroup(g));
    EXPECT_EQ(logic.GetMovementGroup(g).Members.GetCount(), 2);
    // The count could be right with the wrong unit gone, so the list itself is searched.
    for (const auto& member : logic.GetMovementGroup(g).Members)
        EXPECT_NE(int32(member.Unit), a);

    // The second boarding leaves one member on foot. The group ends with it, and that unit, which
    // did nothing itself, loses its number too.
    ASSERT_TRUE(carrier.StoreUnit(b));
    EXPECT_FALSE(logic.IsMovementGroup(g));
    EXPECT_EQ(Unit(c).MovementGroup, -1);
    EXPECT_EQ(logic.GetMovementGroupCount(), 0);
}

// Command 13 goes out only for a selection that is exactly one whole
// numbered group: the formation, the camera's yaw and the selected units.
TEST_F(MovementGroupTest, FormationCommandNeedsOneWholeNumberedGroup)
{
    GGameLogic& logic = Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 10.0f);
    const int32 c = Create("units/Rifleman.unit", 14.0f, 10.0f);
    World().GetCamera().Yaw = 0.75f;
    // Sets up group numbers and selection from scratch, sends the command and returns its bytes,
    // so that an empty result means that nothing was sent.
    auto written = [&](const std::vector<int32>& grouped, const std::vector<int32>& selected) {
        for (int32 index : {a, b, c})
        {
            // All three are reset at every call, or the marks of the call before would count as
            // well.
            Unit(index).GroupID = -1;
            Unit(index).ClientSelection = 0;
        }
        for (int32 index : grouped)
            Unit(index).GroupID = 3;
        for (int32 index : selected)
            Unit(index).ClientSelection = 1;
        logic.BeginCommandFrame();
        logic.CmdSetFormation(2);
        GStreamBuffer& stream = logic.GetCommandStream();
        std::vector<uint8> bytes(stream.GetSize());
        stream.Rewind();
        stream.Read(bytes.data(), uint32(bytes.size()));
        // Drops the four bytes that stand in the stream before the first command.
        return std::vector<uint8>(bytes.begin() + 4, bytes.end());
    };
    uint8 yaw[4];
    const float yawValue = 0.75f;
    std::memcpy(yaw, &yawValue, 4);
    // The command byte 13, the formation 2 as four bytes with the low byte first, the four bytes
    // of the yaw, then two bytes per unit and 0xFFFF as the end. The unit in the middle is missing
    // because it is neither numbered nor selected.
    const std::vector<uint8> expected = {13,     2,      0,      0,       0,      yaw[0], yaw[1], yaw[2], yaw[3],
                                         uint8(a), 0, uint8(c), 0, 0xFF, 0xFF};
    // The one case that sends: the selected units and the members of group 3 are exactly the same.
    // The four below each break that in a different way.
    EXPECT_EQ(written({a, c}, {a, c}), expected);
    EXPECT_TRUE(written({a, b, c}, {a, c}).empty()) << "part of a group";
    EXPECT_TRUE(written({a, c}, {a, b, c}).empty()) << "a group and an ungrouped unit";
    EXPECT_TRUE(written({}, {a, b}).empty()) << "no group number";
    EXPECT_TRUE(written({a, c}, {}).empty()) << "nothing selected";
}
} // namespace
