// The orders of AI groups: a path order, the usage of emplacements,
// vehicles and service, and the script's actions on groups and units.

#include "AIGroupTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/script/ScriptProject.h"

using namespace Script;

namespace
{
// --- Orders ---------------------------------------------------------------------

TEST_F(AIGroupTest, PathOrderRegroupsAtTheNearestNodeThenGoesOn)
{
    // The two soldiers stand at (190, 52) and (194, 50), so the group's middle is (192, 51), about
    // two units from the path's last node at (190, 50). That choice forces the wrap from the last
    // node back to node 0.
    Start();
    const int32 a = Create("units/Rifleman.unit", 190.0f, 52.0f);
    const int32 b = Create("units/Rifleman.unit", 194.0f, 50.0f);
    const int32 g = AddGroup({a, b});
    GetAIGroups().InitializeGroups();
    const int32 path = AddPath({GVector2(50.0f, 50.0f), GVector2(120.0f, 50.0f), GVector2(190.0f, 50.0f)});
    GWAIGroup& group = Group(g);
    group.OrderAttackMoveAlongPath(path, true);
    // Nearest is the last node: regroup there, then go on from node 0.
    EXPECT_EQ(group.Status, AIS_REGROUP);
    EXPECT_EQ(group.Task.task, AIC_ATTACK_MOVE);
    // The start node is the one after the regroup node, counted round the path: regrouping at node
    // 2 of nodes 0 to 2 gives 0, while the base order further down regroups at node 1 and gives 2.
    EXPECT_EQ(group.Task.startnode, 0);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
    for (int32 unit : {a, b})
    {
        // No unit is simulated here, so both targets are cleared by hand. Units without a target
        // look to the group as if they had arrived, and that lets the next Update() end the
        // regrouping.
        Unit(unit).ClearPrimaryTarget();
        Unit(unit).ClearCurrentTarget();
    }
    group.Update();
    EXPECT_EQ(group.Status, AIS_MOVE);
    // The stored start node is used up once the units have their path order. The value -1 means
    // that no regrouping is pending.
    EXPECT_EQ(group.Task.startnode, -1);
    ASSERT_NE(Unit(a).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(a).PrimaryTarget->Task, TARGET_TASK_ATTACK_MOVE);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathIdx, path);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathNodeIdx, 0);

    // A base on the path moves the start to the node where it regroups;
    // from the middle node it goes on from the next.
    for (int32 unit : {a, b})
        Unit(unit).Pos = GPoint3(118.0f, 0.0f, 60.0f);
    // No Update() runs between moving the units and giving the order, so the position the group
    // holds for itself is set to match. From (118, 60) the middle node is about 10 away and the
    // outer two about 69 and 73.
    group.CurrentPos = GPoint2(118.0f, 60.0f);
    group.OrderSetBasePath(path, true);
    EXPECT_EQ(group.BasePathIdx, path);
    EXPECT_FLOAT_EQ(group.StartPos.x, 120.0f);
    EXPECT_EQ(group.Task.startnode, 2);
    EXPECT_EQ(group.Status, AIS_REGROUP);
    // The path gone, the task falls back to its point.
    group.Task.task = AIC_MOVE;
    group.Task.target = GPoint2(30.0f, 40.0f);
    // The task still carries the index of the path that is removed here. ReissueTask() must notice
    // that the slot is no longer in use and send the units to Task.target with PathIdx -1, without
    // regrouping first.
    World().Paths.Remove(path);
    group.ReissueTask(true);
    EXPECT_EQ(group.Status, AIS_MOVE);
    ASSERT_NE(Unit(a).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(a).PrimaryTarget->PathIdx, -1);
}

// --- Usage ------------------------------------------------------------------------

TEST_F(AIGroupTest, UsageOccupiesEmplacementsInTwoPassesAndBoardsVehiclesWithRoom)
{
    Start();
    int32 soldiers[5];
    for (int32 i = 0; i < 5; ++i)
        soldiers[i] = Create("units/Rifleman.unit", 100.0f + 3.0f * float(i), 100.0f);
    const int32 houseA = Create("units/House.unit", 120.0f, 120.0f);
    const int32 houseB = Create("units/House.unit", 140.0f, 120.0f);
    const int32 g = AddGroup({soldiers[0], soldiers[1], soldiers[2], soldiers[3], soldiers[4]});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);

    // Both switches off: no usage at all, so an order goes straight on.
    EXPECT_FALSE(group.RefreshUsage(true));
    EXPECT_EQ(group.Status, AIS_EASE);

    // Builds a candidate soldier. The second efficiency stays at 1, so the value passed in alone
    // decides the order in which the entries are taken.
    auto entry = [](int32 unit, float efficiency, bool inside = false)
    {
        GAIGroupMember member;
        member.idx = unit;
        member.efficiency = efficiency;
        member.efficiency2 = 1.0f;
        member.inbuilding = inside;
        return member;
    };
    // Builds a place to fill, used for buildings and for vehicles alike. For buildings
    // passengercount is a result that OccupyBuildings() counts up; for vehicles the test sets it
    // beforehand as the number of passenger seats.
    auto building = [](int32 unit, float product, int32 gunners, int32 capacity)
    {
        GAIGroupVehicle place;
        place.idx = unit;
        place.efficiency = product;
        place.efficiency2 = 1.0f;
        place.gunnercount = gunners;
        place.crewcount = capacity;
        return place;
    };
    // The gun places fill first; then the cursor moves on one building per
    // entry, so the second building gets the third soldier.
    GArray<GAIGroupMember> listA, listB;
    for (int32 i = 0; i < 4; ++i)
        listA.Add(entry(soldiers[i], 1.0f));
    // The fifth soldier is marked as already inside. He leaves the list like the others but is not
    // counted as placed: the two buildings end with 3 and 1, which makes four.
    listA.Add(entry(soldiers[4], 1.0f, true));
    GArray<GAIGroupVehicle> buildings;
    // houseB is added first although its 50 is below houseA's 100. The check on buildings[0] shows
    // that the call reorders the caller's own array, best building first.
    buildings.Add(building(houseB, 50.0f, 0, 2));
    buildings.Add(building(houseA, 100.0f, 1, 3));
    // The first entry takes houseA's one gun place and houseB has none. Of the other three, one
    // goes to houseA, one to houseB and one to houseA again, which gives the counts 3 and 1 and
    // fills houseA's capacity of 3.
    EXPECT_TRUE(group.OccupyBuildings(listA, listB, buildings, false));
    EXPECT_EQ(group.Status, AIS_BOARD);
    EXPECT_TRUE(listA.IsEmpty());
    ASSERT_EQ(buildings.GetCount(), 2);
    EXPECT_EQ(buildings[0].idx, houseA);
    EXPECT_EQ(buildings[0].passengercount, 3);
    EXPECT_EQ(buildings[1].passengercount, 1);

    // Boarding: the weakest first, into the first vehicle with room;
    // silent orders leave the status.
    group.Status = AIS_EASE;
    GArray<GAIGroupVehicle> vehicles;
    vehicles.Add(building(houseA, 1.0f, 0, 1));
    // Room is crew plus passenger seats, here 1 + 1 = 2, and two walkers already fill it. The same
    // soldier is entered twice because only the number of entries matters for this vehicle.
    vehicles[0].passengercount = 1;
    vehicles[0].walkersinside.Add(entry(soldiers[4], 1.0f));
    vehicles[0].walkersinside.Add(entry(soldiers[4], 1.0f));
    vehicles.Add(building(houseB, 1.0f, 0, 1));
    vehicles[1].passengercount = 1;
    GArray<GAIGroupMember> infantry;
    // With efficiencies 3, 1 and 2 the boarding order is soldiers[1], then soldiers[2]. They fill
    // the two places of the second vehicle, and the strongest soldier stays in the list, on foot.
    infantry.Add(entry(soldiers[0], 3.0f));
    infantry.Add(entry(soldiers[1], 1.0f));
    infantry.Add(entry(soldiers[2], 2.0f));
    // The result is false here even though two soldiers were given places, so a caller must read
    // the lists and not the result to learn who got a seat on a silent call.
    EXPECT_FALSE(group.BoardVehicles(vehicles, infantry, true));
    EXPECT_EQ(group.Status, AIS_EASE);
    ASSERT_EQ(infantry.GetCount(), 1);
    EXPECT_EQ(infantry[0].idx, soldiers[0]);
    ASSERT_EQ(vehicles[1].walkersinside.GetCount(), 2);
    EXPECT_EQ(vehicles[1].walkersinside[0].idx, soldiers[1]);
    EXPECT_EQ(vehicles[1].walkersinside[1].idx, soldiers[2]);
}

TEST_F(AIGroupTest, DamagedVehicleGoesForServiceAndComesBackWhenItsSupplyIsLost)
{
    Start();
    // With the threshold at 0.5 and no spread around it, the HP of 0.2 set further down clearly
    // counts as damaged.
    GetGameVariables().AIGroupHealingThreshold = 0.5f;
    GetGameVariables().AIGroupHealingSpread = 0.0f;
    const int32 supply = Create("units/Supply.unit", 150.0f, 100.0f);
    const int32 gun = Create("units/Gun.unit", 100.0f, 100.0f);
    // Tactic 3 makes this the group that serves others. InitializeGroups() recognises its supply
    // vehicle and keeps the unit's index in TCSMember, where the damaged group's search can find
    // it.
    const int32 base = AddGroup({supply}, 3);
    const int32 g = AddGroup({gun});
    GetAIGroups().InitializeGroups();
    EXPECT_EQ(Group(base).TCSMember, supply);
    Unit(supply).Cargo = 10;
    GWAIGroup& group = Group(g);
    group.HelpTypes = GWAIGroup::kHelpService;
    Unit(gun).HP = 0.2f;
    // Sent on the tenth update only.
    group.LoFreqPhase = 3;
    group.UpdateService();
    EXPECT_FALSE(Unit(gun).UnderService);
    group.LoFreqPhase = 0;
    group.UpdateService();
    EXPECT_TRUE(Unit(gun).UnderService);
    ASSERT_EQ(group.UnitBackups.GetCount(), 1);
    EXPECT_EQ(group.UnitBackups[0].SupplyIdx, supply);
    EXPECT_EQ(group.UnitBackups[0].State, GSS_WAITING);
    // The backup keeps the place the gun left, x = 100, because its move order now points at the
    // supply unit at x = 150 and the old position would otherwise be lost.
    EXPECT_FLOAT_EQ(group.UnitBackups[0].PosBackup.x, 100.0f);
    ASSERT_NE(Unit(gun).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(gun).PrimaryTarget->Task, TARGET_TASK_MOVE);
    EXPECT_NEAR(Unit(gun).PrimaryTarget->Point.x, 150.0f, 0.01f);
    // The supply unit is lost on the way: back to where it stood.
    Unit(supply).Dying = true;
    // Phase 4 is not one on which units are sent, so this shows that a lost supply unit is noticed
    // on the updates in between as well. The gun returns to its saved position by attack-move and
    // its backup is dropped.
    group.LoFreqPhase = 4;
    group.UpdateService();
    EXPECT_TRUE(group.UnitBackups.IsEmpty());
    EXPECT_FALSE(Unit(gun).UnderService);
    ASSERT_NE(Unit(gun).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(gun).PrimaryTarget->Task, TARGET_TASK_ATTACK_MOVE);
    EXPECT_NEAR(Unit(gun).PrimaryTarget->Point.x, 100.0f, 0.01f);
}

// --- Script actions ---------------------------------------------------------------

TEST_F(AIGroupTest, ScriptActionsOrderGroupsAndUnitsAndSwitchHelp)
{
    GMission& mission = Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    const int32 path = AddPath({GVector2(50.0f, 50.0f), GVector2(150.0f, 50.0f)});
    cProject& project = Logic->GetScript();
    cTrigger trigger;
    sContext context{&project, &trigger};
    auto param = [](uint32 type, int32 data)
    {
        sParameter p;
        p.Source = 1;
        p.Value = sValue::Make(type, data);
        return p;
    };
    auto point = [](float x, float y)
    {
        sParameter p;
        p.Source = 1;
        p.Value = sValue::Point(x, y);
        return p;
    };
    auto act = [](uint32 opcode, std::vector<sParameter> params)
    {
        cAction action;
        action.Opcode = opcode;
        action.Params = std::move(params);
        return action;
    };
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
        GAICommand Command;
    };
    // The cases run in this order on one group, and Command is the group's task after each.
    // Refused orders and the help switches expect AIC_ATTACK_MOVE because they must leave the task
    // of the case before them untouched.
    const std::vector<Case> cases = {
        {"base on a path", act(38, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, AIC_SET_BASE},
        {"base at a point", act(82, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_SET_BASE},
        {"move to a point", act(83, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_MOVE},
        {"attack-move to a point", act(84, {param(VT_AIGroup, g), point(60.0f, 70.0f)}), OK, AIC_ATTACK_MOVE},
        {"move along a path", act(85, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, AIC_MOVE},
        {"attack-move along a path", act(86, {param(VT_AIGroup, g), param(VT_Path, path)}), OK,
         AIC_ATTACK_MOVE},
        {"unused group", act(84, {param(VT_AIGroup, 5), point(1.0f, 1.0f)}), PARAM_Fail_InvalidGroupIndex,
         AIC_ATTACK_MOVE},
        {"unused path", act(85, {param(VT_AIGroup, g), param(VT_Path, 9)}), PARAM_Fail_InvalidPathIndex,
         AIC_ATTACK_MOVE},
        {"help on", act(50, {param(VT_AIGroup, g), param(VT_Int, 0x44)}), OK, AIC_ATTACK_MOVE},
        {"help off", act(51, {param(VT_AIGroup, g), param(VT_Int, 0x01)}), OK, AIC_ATTACK_MOVE},
        {"help on an unused group", act(50, {param(VT_AIGroup, -1), param(VT_Int, 1)}),
         PARAM_Fail_InvalidGroupIndex, AIC_ATTACK_MOVE},
        {"help off an unused group", act(51, {param(VT_AIGroup, 3), param(VT_Int, 1)}),
         PARAM_Fail_InvalidGroupIndex, AIC_ATTACK_MOVE},
    };
    for (const Case& c : cases)
    {
        // ExecuteAction() reports success as COND_OK_True where the table says OK, while failure
        // codes come through unchanged.
        EXPECT_EQ(mission.ExecuteAction(context, c.Action), c.Result == OK ? int(COND_OK_True) : c.Result)
            << c.What;
        EXPECT_EQ(Group(g).Task.task, c.Command) << c.What;
    }
    // The group starts with help types 3. Switching on 0x44 gives 0x47 and switching off 0x01
    // leaves 0x46; the two calls on unused groups change nothing.
    EXPECT_EQ(Group(g).HelpTypes, (3u | 0x44u) & ~1u);
    // Membership through the services.
    std::vector<int> members;
    EXPECT_EQ(mission.GetGroupMembers(g, members), OK);
    EXPECT_EQ(members, std::vector<int>{a});
    EXPECT_EQ(mission.GetGroupMembers(4, members), PARAM_Fail_InvalidGroupIndex);
    // Membership is held on both sides, in the unit's AIGroup and in the group's Members, and
    // leaving or joining must change the two together.
    EXPECT_EQ(mission.RemoveUnitFromGroup(g, a), OK);
    EXPECT_EQ(Unit(a).AIGroup, -1);
    EXPECT_TRUE(Group(g).Members.IsEmpty());
    EXPECT_EQ(mission.AddUnitToGroup(g, a), OK);
    EXPECT_EQ(Unit(a).AIGroup, g);
    EXPECT_EQ(mission.AddUnitToGroup(g, 77), PARAM_Fail_InvalidUnitIndex);

    // Unit orders, single and list forms, with their result codes.
    const int32 b = Create("units/Rifleman.unit", 110.0f, 100.0f);
    // Soldier b was made after the group and belongs to none, so single-unit orders are checked on
    // b and group orders on a. Unit names the soldier whose task is compared after the case.
    struct OrderCase
    {
        const char* What;
        cAction Action;
        int Result;
        int32 Unit;
        GTargetTask Task;
    };
    // Order matters here too: b keeps the move from the first case through every refused order
    // until the stop clears it, and a keeps the move along the path after the list of the wrong
    // type is refused.
    const std::vector<OrderCase> orders = {
        {"move one unit to a point", act(56, {param(VT_Unit, b), point(90.0f, 90.0f)}), OK, b,
         TARGET_TASK_MOVE},
        {"group attack-moves to a point", act(59, {param(VT_AIGroup, g), point(80.0f, 80.0f)}), OK, a,
         TARGET_TASK_ATTACK_MOVE},
        {"group moves along a path", act(41, {param(VT_AIGroup, g), param(VT_Path, path)}), OK, a,
         TARGET_TASK_MOVE},
        {"list of the wrong type", act(41, {param(VT_Int, g), param(VT_Path, path)}), Fail_InternalError, a,
         TARGET_TASK_MOVE},
        {"unused path", act(40, {param(VT_Unit, b), param(VT_Path, 9)}), PARAM_Fail_InvalidPathIndex, b,
         TARGET_TASK_MOVE},
        {"attack a missing unit", act(44, {param(VT_Unit, b), param(VT_Unit, 90)}),
         PARAM_Fail_InvalidUnitIndex, b, TARGET_TASK_MOVE},
        {"unused group stops", act(47, {param(VT_AIGroup, 9)}), PARAM_Fail_InvalidGroupIndex, b,
         TARGET_TASK_MOVE},
        {"stop one unit", act(46, {param(VT_Unit, b)}), OK, b, TARGET_TASK_UNSPECIFIED},
    };
    for (const OrderCase& c : orders)
    {
        EXPECT_EQ(mission.ExecuteAction(context, c.Action), c.Result == OK ? int(COND_OK_True) : c.Result)
            << c.What;
        EXPECT_EQ(Task(Unit(c.Unit)), c.Task) << c.What;
    }
    // Opcode 105 turns the queueing of script orders on and 106 turns it off. They come after the
    // order cases so that the switch cannot change those results.
    EXPECT_EQ(mission.ExecuteAction(context, act(105, {})), int(COND_OK_True));
    EXPECT_EQ(mission.QueueScriptOrders, 1);
    EXPECT_EQ(mission.ExecuteAction(context, act(106, {})), int(COND_OK_True));
    EXPECT_EQ(mission.QueueScriptOrders, 0);
}
} // namespace
