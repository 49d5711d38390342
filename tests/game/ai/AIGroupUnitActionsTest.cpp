// The script's unit services on the AI groups' small world: units created
// (and kept in variables), deliveries, supports and unit properties, each
// opcode with its result code; and a group member shelled by an enemy gun
// reports it to its group.

#include <memory>

#include "AIGroupTestSupport.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"

using namespace Script;

namespace
{
// Source 1 marks a parameter whose value travels in the action itself, so Index stays at its
// default. The type tag counts as much as the number: Constant(VT_Int, g) and Constant(VT_AIGroup,
// g) carry the same data, yet opcode 139 accepts only the second.
sParameter Constant(uint32 type, int32 data)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Make(type, data);
    return p;
}

// A point holds two floats, so it cannot go through Constant, which takes a single int32.
sParameter PointParam(float x, float y)
{
    sParameter p;
    p.Source = 1;
    p.Value = sValue::Point(x, y);
    return p;
}

// Names a place to read or write instead of a value. Source 2 reaches the project's variables and
// source 3 the trigger's locals, so Variable(2, 1) is project.Variables[1] and Variable(3, 2) is
// Trigger.Locals[2].
sParameter Variable(uint32 source, int32 index)
{
    sParameter p;
    p.Source = source;
    p.Index = index;
    return p;
}

// Parameters are positional, so their order must match the opcode: 94, 98 and 118 take the keeping
// variable first, while 113 and 119 take the player last.
cAction Act(uint32 opcode, std::vector<sParameter> params)
{
    cAction action;
    action.Opcode = opcode;
    action.Params = std::move(params);
    return action;
}

// Each test calls Start() for the world, fills Context if its actions need script data, and sends
// actions through Run(). The fixture adds a militia and a helicopter kind and points the race-wide
// transport and recon names at that helicopter for the length of the test.
class AIGroupUnitActionsTest : public AIGroupTest
{
protected:
    // The base must run first, since it installs the prototype list that the two new kinds join.
    // The helicopter's price of 250 is the figure the support test expects back.
    void Started() override
    {
        AIGroupTest::Started();
        GPInfantryUnit& militia = Prototypes.Add<GPInfantryUnit>("units/Militia.unit", 2.0f / 3.0f);
        militia.UnitType = UNITTYPE_MILITIA;
        GPVehicleUnit& heli = Prototypes.Add<GPVehicleUnit>("units/Heli.unit", 3.0f);
        heli.UnitType = UNITTYPE_TRANSPORT_HELICOPTER;
        heli.StorageCapacity = 8;
        heli.Price = 250;
        GGameVariables& v = GetGameVariables();
        // These names sit in the shared game variables, so each old value is saved before it is
        // overwritten. All six races get the helicopter, so a test need not care which race its
        // player has.
        for (int32 race = 0; race < 6; ++race)
        {
            SavedHeli[race] = v.TransportHeli[race];
            SavedRecon[race] = v.Recon[race];
            v.TransportHeli[race] = "units/Heli.unit";
            v.Recon[race] = "units/Heli.unit";
        }
    }
    // Puts back the names saved in Started() before the base takes the world down, so a following
    // test does not meet this fixture's helicopter.
    void TearDown() override
    {
        for (int32 race = 0; race < 6; ++race)
        {
            GetGameVariables().TransportHeli[race] = SavedHeli[race];
            GetGameVariables().Recon[race] = SavedRecon[race];
        }
        AIGroupTest::TearDown();
    }
    // The map's script unit-type names: 0 the rifleman, 1 the gun, 2 the
    // supply truck, 3 an equipment name.
    void NameUnitTypes()
    {
        // Script actions name a unit type by its position here, so the order is a contract with
        // the case tables: adding or moving a name changes what 0 to 3 mean. With four names, 4 is
        // the first index past the end.
        GArray<GBaseString<char>>& names = World().ScriptNames2;
        for (const char* name :
             {"units/Rifleman.unit", "units/Gun.unit", "units/Supply.unit", "gear/Medkit.unit"})
            names.Add(GBaseString<char>(name));
    }
    // Folds the condition-style success COND_OK_True into OK, so a case table needs just one
    // success value. Failure codes pass through unchanged.
    int Run(GMission& mission, const cAction& action)
    {
        const int result = mission.ExecuteAction(Context, action);
        return result == COND_OK_True ? int(OK) : result;
    }

    cTrigger Trigger;
    // Holds pointers to the project and to Trigger, so it has to be filled after Start() has made
    // the logic that owns the project. Resizing Trigger.Locals later is harmless, because the
    // pointer is to the trigger and not to its elements.
    sContext Context;
    GBaseString<char> SavedHeli[6];
    GBaseString<char> SavedRecon[6];
};

// Runs creation actions one after another on the same world, checking the unit count after each,
// then looks up the units that were kept in variables.
TEST_F(AIGroupUnitActionsTest, CreationKeepsTheNewUnitWhereItsFormSays)
{
    GMission& mission = Start();
    NameUnitTypes();
    cProject& project = Logic->GetScript();
    // Two variables leave index 0 as an untouched control beside the written index 1. Three locals
    // make index 7 in the table a missing one.
    project.Variables.resize(2);
    Trigger.Locals.resize(3);
    Context = sContext{&project, &Trigger};
    const int32 before = World().UnitHeap.GetUsedCount();

    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
        // Units made by the action.
        int32 Made;
    };
    // Opcodes 55, 97 and 117 only create; 94, 98 and 118 also store the new unit in their first
    // parameter. The first six cases make one unit each and the other seven none, so the heap
    // should end at before + 6.
    const std::vector<Case> cases = {
        {"a rifleman", Act(55, {Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(40.0f, 40.0f)}), OK,
         1},
        {"a gun with its crew",
         Act(97, {Constant(VT_Player, 1), Constant(VT_Int, 1), PointParam(60.0f, 40.0f)}), OK, 1},
        {"a rifleman with gear",
         Act(117,
             {Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(40.0f, 60.0f), Constant(VT_Int, 3)}),
         OK, 1},
        {"kept in a project variable",
         Act(94, {Variable(2, 1), Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(44.0f, 40.0f)}), OK,
         1},
        {"kept in a local",
         Act(98, {Variable(3, 2), Constant(VT_Player, 0), Constant(VT_Int, 2), PointParam(70.0f, 70.0f)}), OK,
         1},
        {"kept with gear",
         Act(118, {Variable(3, 0), Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(48.0f, 40.0f),
                   Constant(VT_Int, 3)}),
         OK, 1},
        {"a constant cannot keep it",
         Act(94,
             {Constant(VT_Unit, 0), Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(44.0f, 40.0f)}),
         PARAM_Fail_InvalidParameterType, 0},
        {"a missing local cannot keep it",
         Act(98, {Variable(3, 7), Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(44.0f, 40.0f)}),
         PARAM_Fail_InvalidVariableIndex, 0},
        {"a name outside the list",
         Act(55, {Constant(VT_Player, 0), Constant(VT_Int, 4), PointParam(40.0f, 40.0f)}),
         PARAM_Fail_InvalidUnitTypeIndex, 0},
        {"gear outside the list",
         Act(117,
             {Constant(VT_Player, 0), Constant(VT_Int, 0), PointParam(40.0f, 60.0f), Constant(VT_Int, -1)}),
         PARAM_Fail_InvalidUnitTypeIndex, 0},
        {"a negative player",
         Act(55, {Constant(VT_Player, -1), Constant(VT_Int, 0), PointParam(40.0f, 40.0f)}),
         PARAM_Fail_InvalidValue, 0},
        {"a player past the twelve",
         Act(97, {Constant(VT_Player, 12), Constant(VT_Int, 1), PointParam(40.0f, 40.0f)}),
         PARAM_Fail_InvalidValue, 0},
        {"a missing point", Act(55, {Constant(VT_Player, 0), Constant(VT_Int, 0)}), PARAM_Fail_InvalidValue,
         0},
    };
    int32 count = before;
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(mission, c.Action), c.Result) << c.What;
        // The count runs on from case to case, so a failing action that still left a unit behind
        // is caught at its own case and not just in the final total.
        count += c.Made;
        EXPECT_EQ(World().UnitHeap.GetUsedCount(), count) << c.What;
    }
    // Where the kept units went, and what they are.
    const sValue kept[3] = {project.Variables[1].Value, Trigger.Locals[2].Value, Trigger.Locals[0].Value};
    // Matches kept[] entry by entry: project variable 1 was made from type 0, local 2 from type 2
    // and local 0 from type 0 again.
    const char* kinds[3] = {"units/Rifleman.unit", "units/Supply.unit", "units/Rifleman.unit"};
    for (int32 k = 0; k < 3; ++k)
    {
        // Fatal checks, since the lines after them use the data as a unit index and then
        // dereference the unit.
        ASSERT_EQ(kept[k].Type, uint32(VT_Unit)) << k;
        ASSERT_NE(World().GetUnit(kept[k].Data), nullptr) << k;
        EXPECT_STREQ(World().GetUnit(kept[k].Data)->GetPrototype()->FileName.CStr(), kinds[k]) << k;
    }
    EXPECT_EQ(World().GetUnit(Trigger.Locals[2].Value.Data)->Player, 0);
    EXPECT_NEAR(World().GetUnit(project.Variables[1].Value.Data)->Pos.x, 44.0f, 2.0f);
    // The failures kept nothing: the project variable 0 is untouched.
    EXPECT_EQ(project.Variables[0].Value.Type, uint32(VT_None));

    // 39 writes the local of p0's index whatever p0's source.
    Trigger.Locals[1].Value = sValue();
    EXPECT_EQ(Run(mission, Act(39, {Variable(2, 1), Constant(VT_Player, 0), Constant(VT_Int, 0),
                                    PointParam(52.0f, 40.0f)})),
              OK);
    // Index 1 exists in both lists, so the two checks can tell which was written: the local now
    // holds a unit, while project variable 1 still equals the copy taken before the action.
    EXPECT_EQ(Trigger.Locals[1].Value.Type, uint32(VT_Unit));
    EXPECT_EQ(project.Variables[1].Value, kept[0]);
}

// Runs two tables of actions on one set of units, the second building on nothing from the first,
// and then reads the combined effects from the order queues and the units.
TEST_F(AIGroupUnitActionsTest, DeliveriesSupportsAndPropertiesAnswerWithTheirCodes)
{
    GMission& mission = Start();
    NameUnitTypes();
    cProject& project = Logic->GetScript();
    project.UnitSets.resize(1);
    Context = sContext{&project, &Trigger};
    const int32 truck = Create("units/Supply.unit", 60.0f, 60.0f);
    const int32 rifleman = Create("units/Rifleman.unit", 64.0f, 60.0f);
    const int32 militia = Create("units/Militia.unit", 66.0f, 60.0f);
    const int32 house = Create("units/House.unit", 80.0f, 80.0f);
    const int32 g = AddGroup({rifleman, militia});
    GetAIGroups().InitializeGroups();
    // The set shares the rifleman with the group but leaves the militia soldier out, so a change
    // of the set's player can be told apart from one that reaches the whole group.
    project.UnitSets[0].Units = {truck, rifleman};

    // Deliveries queue a load for the player; supports come at once.
    struct Case
    {
        const char* What;
        cAction Action;
        int Result;
    };
    // The codes for a bad player depend on the side it misses: a delivery to player -2 answers
    // InvalidValue, one to player 12 InvalidVariableIndex. The creation opcodes answer
    // InvalidValue for both. For opcode 122, support 4 is accepted and 5 is refused.
    const std::vector<Case> services = {
        {"a gun delivered", Act(113, {Constant(VT_Int, 1), PointParam(50.0f, 50.0f), Constant(VT_Player, 1)}),
         OK},
        {"riflemen with gear delivered",
         Act(119,
             {Constant(VT_Int, 0), Constant(VT_Int, 3), PointParam(50.0f, 50.0f), Constant(VT_Player, 1)}),
         OK},
        {"a delivery of an unnamed kind",
         Act(113, {Constant(VT_Int, 9), PointParam(50.0f, 50.0f), Constant(VT_Player, 1)}),
         PARAM_Fail_InvalidUnitTypeIndex},
        {"a delivery to a negative player",
         Act(113, {Constant(VT_Int, 1), PointParam(50.0f, 50.0f), Constant(VT_Player, -2)}),
         PARAM_Fail_InvalidValue},
        {"a delivery past the twelve",
         Act(113, {Constant(VT_Int, 1), PointParam(50.0f, 50.0f), Constant(VT_Player, 12)}),
         PARAM_Fail_InvalidVariableIndex},
        {"a free purchase without a building",
         Act(114, {Constant(VT_Int, 1), Constant(VT_Unit, rifleman), Constant(VT_Player, 0)}),
         PARAM_Fail_InvalidValue},
        {"a free purchase past the twelve",
         Act(114, {Constant(VT_Int, 1), Constant(VT_Unit, house), Constant(VT_Player, 12)}),
         PARAM_Fail_InvalidVariableIndex},
        {"the satellite sweep",
         Act(122, {PointParam(50.0f, 50.0f), Constant(VT_Player, 0), Constant(VT_Int, 4)}), OK},
        {"a support past the twelve",
         Act(122, {PointParam(50.0f, 50.0f), Constant(VT_Player, 12), Constant(VT_Int, 4)}),
         PARAM_Fail_InvalidVariableIndex},
        {"a support call past the list",
         Act(122, {PointParam(50.0f, 50.0f), Constant(VT_Player, 0), Constant(VT_Int, 5)}),
         PARAM_Fail_InvalidValue},
    };
    for (const Case& c : services)
        EXPECT_EQ(Run(mission, c.Action), c.Result) << c.What;
    // Just the two accepted deliveries may be queued for player 1; the refused ones add nothing.
    // The check is fatal because both entries are indexed next: the gun fills a vehicle line, the
    // riflemen an infantry line.
    ASSERT_EQ(Logic->OrderQueues[1].GetCount(), 2);
    EXPECT_EQ(Logic->OrderQueues[1][0].VehicleLines.GetCount(), 1);
    EXPECT_EQ(Logic->OrderQueues[1][1].InfantryLines.GetCount(), 1);
    EXPECT_TRUE(Logic->IsSatelliteSweepActive());

    // Unit properties.
    const std::vector<Case> properties = {
        {"deploy the truck", Act(124, {Constant(VT_Unit, truck), Constant(VT_Bool, 1)}), OK},
        {"no unloading", Act(161, {Constant(VT_Unit, truck), Constant(VT_Bool, 0)}), OK},
        {"no storing", Act(162, {Constant(VT_Unit, truck), Constant(VT_Bool, 0)}), OK},
        {"militia of a group", Act(139, {Constant(VT_AIGroup, g)}), OK},
        {"militia of a wrong list", Act(139, {Constant(VT_Int, g)}), Fail_InternalError},
        {"militia of an unused group", Act(139, {Constant(VT_AIGroup, 9)}), PARAM_Fail_InvalidGroupIndex},
        {"a set to player 1", Act(140, {Constant(VT_UnitSet, 0), Constant(VT_Player, 1)}), OK},
        {"a set to a negative player", Act(140, {Constant(VT_UnitSet, 0), Constant(VT_Player, -1)}),
         PARAM_Fail_InvalidVariableIndex},
        {"a missing set", Act(140, {Constant(VT_UnitSet, 4), Constant(VT_Player, 1)}),
         PARAM_Fail_InvalidUnitSetIndex},
        {"hangar doors of a soldier", Act(101, {Constant(VT_Unit, rifleman)}), PARAM_Fail_InvalidUnitIndex},
        {"hangar doors of a missing unit", Act(101, {Constant(VT_Unit, 900)}), PARAM_Fail_InvalidUnitIndex},
        {"hangar doors of a house", Act(101, {Constant(VT_Unit, house)}), OK},
    };
    // The table's order matters to the checks below. The truck gets its deploy order before opcode
    // 140 hands it to player 1, so finding the order afterwards also shows that it outlives the
    // change of player.
    for (const Case& c : properties)
        EXPECT_EQ(Run(mission, c.Action), c.Result) << c.What;
    ASSERT_NE(Unit(truck).PrimaryTarget, nullptr);
    EXPECT_EQ(Unit(truck).PrimaryTarget->Task, TARGET_TASK_CHANGE_UNITSTATE);
    EXPECT_EQ(Unit(truck).PrimaryTarget->UnitState, UNITSTATE_SUPPLYMODE);
    // The permit flags belong to GContainerUnit, not to GUnit, so the cast has to succeed before
    // they can be read.
    auto* container = dynamic_cast<GContainerUnit*>(&Unit(truck));
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->PermitUnload);
    EXPECT_FALSE(container->PermitStore);
    // Only the militia soldier takes the activation order.
    ASSERT_NE(Unit(militia).CurrentTarget, nullptr);
    EXPECT_EQ(Unit(militia).CurrentTarget->Task, TARGET_TASK_ACTIVATE_MILITIA);
    EXPECT_EQ(Unit(truck).Player, 1);
    EXPECT_EQ(Unit(rifleman).Player, 1);
    EXPECT_EQ(Unit(militia).Player, 0);
    // The group forms a line as one movement group.
    EXPECT_EQ(Run(mission, Act(151, {Constant(VT_AIGroup, g), Constant(VT_Int, 2)})), OK);
    // Equality alone would also pass if both units shared a negative index, so the first check
    // rules that out. By now the rifleman belongs to player 1 and the militia soldier to player 0,
    // yet they form up together.
    EXPECT_GE(Unit(rifleman).MovementGroup, 0);
    EXPECT_EQ(Unit(rifleman).MovementGroup, Unit(militia).MovementGroup);
    EXPECT_EQ(Run(mission, Act(136, {Constant(VT_Unit, rifleman)})), OK);
}

// Calls OnAttackedBy directly, with no shot fired, and reads two traces in the group: the recon
// stamp and the marked enemies. Three attacks vary the attacker's type and the owner's controller.
TEST_F(AIGroupUnitActionsTest, AMemberShelledByAnEnemyGunReportsItToItsGroup)
{
    Start();
    GetGameVariables().AirSupportEvalInterval = 10;
    // The alarm marks the enemies strictly within this of the attacker.
    GetGameVariables().AIGroupEnemySearchRadius = 5.0f;
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 enemyGun = Create("units/Gun.unit", 180.0f, 100.0f, 1);
    // The soldier stands 10 from the gun, outside the search radius of 5, so an alarm about one
    // attacker does not mark the other.
    const int32 enemySoldier = Create("units/Rifleman.unit", 170.0f, 100.0f, 1);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    // The recon name leads to the 250 helicopter, so 1000 is enough and a missing stamp cannot be
    // put down to lack of money.
    World().GetPlayer(0).Money = 1000;
    Group(g).HelpTypes = GWAIGroup::kHelpRecon;

    // The gun is reported before the alarm marks it as a known enemy.
    Unit(a).OnAttackedBy(enemyGun);
    EXPECT_EQ(Group(g).LastReconFrame, 0);
    // Enemies is indexed by unit index, so it must have grown past the gun's index before that
    // entry can be read.
    ASSERT_GT(Group(g).Enemies.GetCount(), enemyGun);
    EXPECT_TRUE(Group(g).Enemies[enemyGun]);
    // A rifle shot is no artillery: no recon stamp.
    Group(g).LastReconFrame = -10000;
    // Starting again from an empty list keeps marks left by the previous attack from influencing
    // this one.
    Group(g).Enemies.Clear();
    Unit(a).OnAttackedBy(enemySoldier);
    EXPECT_EQ(Group(g).LastReconFrame, -10000);
    // A human player's member raises neither.
    Group(g).LastReconFrame = -10000;
    // The same gun that raised the stamp attacks again with the marks cleared, which leaves the
    // controller type as the difference being tested.
    Group(g).Enemies.Clear();
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    Unit(a).OnAttackedBy(enemyGun);
    EXPECT_EQ(Group(g).LastReconFrame, -10000);
}

TEST_F(AIGroupUnitActionsTest, GroupSupportsArePricedAndAllowedByTheGameLogic)
{
    GMission& mission = Start();
    // Starts at 0, so the 250 read below can only have been written by GetSupport, from the
    // helicopter kind's price.
    int32 price = 0;
    EXPECT_TRUE(GetAISupports().GetSupport(42, 0, price));
    EXPECT_EQ(price, 250);
    // The race has no air strike; the mission may switch recon off.
    EXPECT_FALSE(GetAISupports().GetSupport(43, 0, price));
    // SetSupportEnabled numbers the supports differently from GetSupport: switching off 4 here is
    // what makes 42 fail below, after the same call succeeded above.
    EXPECT_EQ(mission.SetSupportEnabled(4, false), OK);
    EXPECT_FALSE(GetAISupports().GetSupport(42, 0, price));
}
} // namespace

// Reads each group member by its number, then writes them, checking value types and result codes,
// and finally looks at the group itself to see which writes took hold.
TEST_F(AIGroupUnitActionsTest, GroupMembersAreReadAndWrittenWithTheirTypesAndCodes)
{
    GMission& mission = Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 g = AddGroup({a, b}, 1);
    GetAIGroups().InitializeGroups();
    // These fields are set after InitializeGroups, so starting the group cannot overwrite them.
    Group(g).CurrentPos = GPoint2(30.0f, 40.0f);
    // The fraction shows how the float turns into a script integer: member 4 reads 250, so it is
    // cut off, where rounding would give 251.
    Group(g).MaxHelpRange = 250.75f;
    Group(g).FallbackLocation = 2;
    Group(g).EnableAdvancedBuildingUsage = true;
    struct ReadCase
    {
        int32 Group, Member;
        int Result;
        sValue Value;
    };
    // Members 7 and 8 hold opposite flags, so swapping them would show. The last row has both a
    // bad group and a bad member and expects the group's code, so the group is checked first.
    const std::vector<ReadCase> reads = {
        {g, 0, OK, sValue::Make(VT_Int, 2)},
        {g, 1, OK, sValue::Point(30.0f, 40.0f)},
        {g, 2, OK, sValue::Make(17, 1)},
        {g, 3, OK, sValue::Make(18, 1)},
        {g, 4, OK, sValue::Make(VT_Int, 250)},
        {g, 5, OK, sValue::Make(VT_Int, 1)},
        {g, 6, OK, sValue::Make(VT_Location, 2)},
        {g, 7, OK, sValue::Make(VT_Bool, 0)},
        {g, 8, OK, sValue::Make(VT_Bool, 1)},
        {g, 9, PARAM_Fail_InvalidMemberIndex, {}},
        {g, -1, PARAM_Fail_InvalidMemberIndex, {}},
        {g + 1, 0, PARAM_Fail_InvalidGroupIndex, {}},
        {-1, 9, PARAM_Fail_InvalidGroupIndex, {}},
    };
    for (const ReadCase& c : reads)
    {
        // No row expects -77, so a value still holding it proves that nothing was written.
        sValue value = sValue::Make(VT_Int, -77);
        EXPECT_EQ(mission.GetMember(VT_AIGroup, c.Group, c.Member, value), c.Result) << c.Member;
        // The result is written only on success.
        EXPECT_EQ(value, c.Result == OK ? c.Value : sValue::Make(VT_Int, -77)) << c.Member;
    }

    struct WriteCase
    {
        int32 Group, Member;
        sValue Value;
        int Result;
    };
    // Types must match exactly, even when the data would fit: member 8 takes VT_Bool 0 but refuses
    // VT_Int 0. Each accepted value differs from the one read above, for example 1 to 0 for member
    // 2, so a write without effect would be noticed.
    const std::vector<WriteCase> writes = {
        {g, 0, sValue::Make(VT_Int, 5), MEMBER_Fail_ReadOnly},
        {g, 1, sValue::Point(1.0f, 1.0f), MEMBER_Fail_ReadOnly},
        {g, 2, sValue::Make(17, 0), OK},
        {g, 2, sValue::Make(VT_Int, 2), PARAM_Fail_InvalidValueType},
        {g, 3, sValue::Make(18, 3), OK},
        {g, 3, sValue::Make(17, 0), PARAM_Fail_InvalidValueType},
        {g, 4, sValue::Make(VT_Int, 120), OK},
        {g, 5, sValue::Make(VT_Int, 4), OK},
        {g, 6, sValue::Make(VT_Location, 7), OK},
        {g, 6, sValue::Make(VT_Path, 1), PARAM_Fail_InvalidValueType},
        {g, 7, sValue::Make(VT_Bool, 1), OK},
        {g, 8, sValue::Make(VT_Bool, 0), OK},
        {g, 8, sValue::Make(VT_Int, 0), PARAM_Fail_InvalidValueType},
        {g, 9, sValue::Make(VT_Bool, 0), PARAM_Fail_InvalidMemberIndex},
        {g + 1, 2, sValue::Make(17, 0), PARAM_Fail_InvalidGroupIndex},
    };
    for (const WriteCase& c : writes)
        EXPECT_EQ(mission.SetMember(VT_AIGroup, c.Group, c.Member, c.Value), c.Result) << c.Member;
    const GWAIGroup& group = Group(g);
    // The refused writes come after the accepted ones for the same member, so these values also
    // show that a refusal changes nothing: member 2 took 0, then refused VT_Int 2, and stays 0.
    EXPECT_EQ(group.Tactic, 0);
    EXPECT_EQ(group.Bravery, 3);
    EXPECT_FLOAT_EQ(group.MaxHelpRange, 120.0f);
    EXPECT_EQ(group.MaxHelpCount, 4);
    EXPECT_EQ(group.FallbackLocation, 7);
    EXPECT_TRUE(group.EnableAdvancedVehicleUsage);
    EXPECT_FALSE(group.EnableAdvancedBuildingUsage);
    // The read-only write of 5 to member 0 left the real member list alone.
    EXPECT_EQ(group.Members.GetCount(), 2);
}
