/*
 * Checks the script actions that change data: arithmetic, writes through references and members,
 * automatic change, unit sets, timers and the enabling of triggers. Most cases go through RunOne,
 * which wraps one action in a temporary trigger, and then compare the returned result with the
 * state left in the project or the fake services. Table rows that stand alone get a new project
 * each, while the timer steps share one project and depend on their order.
 */
#include <climits>

#include "ScriptTestSupport.h"

using namespace ScriptTest;

namespace
{
// Runs one action in a trigger of its own; gives the trigger's result.
int RunOne(cProject& project, const cAction& action)
{
    // The trigger listens to kind 40 but is started directly with StartRun, so no dispatch takes
    // place and the run's own result comes back.
    cTrigger& trigger = AddTrigger(project, 40, {action});
    trigger.Locals = {MakeVariable(sValue::Make(VT_Int, 100))};
    const int result = trigger.StartRun(sContext{&project, &trigger}, cEvent(40));
    // Without this the list would grow with each call, and an index meant to be invalid, such as
    // trigger 4 below, could become valid.
    project.Triggers.pop_back();
    return result;
}
} // namespace

TEST(ScriptDataActions, Arithmetic)
{
    struct Case
    {
        uint32 Opcode;
        int32 Start;
        std::vector<sParameter> Operands;
        int Expected;
        // Value of variable 0 after the run. In the failing rows it equals Start, as a refused
        // action must not write its target.
        int32 End;
    };
    // Opcode 22 wraps: 0x10000 times 0x10000 is 2^32, which leaves 0 in 32 bits. Opcode 53 keeps
    // the sign of the dividend, so -7 by 3 gives -1 and 7 by -3 gives 1; INT_MIN by -1 must give
    // 0, although a plain C++ remainder is undefined there. Opcode 75 with 6 gives 5 and 76 with 5
    // and 8 gives 7, one below the upper operand; 0, or two equal bounds, come back as they are.
    const std::vector<Case> cases = {
        {18, 5, {}, OK, 6},
        {19, 5, {}, OK, 4},
        {18, INT_MAX, {}, OK, INT_MIN},
        {20, 10, {Int(3)}, OK, 13},
        {21, 10, {Int(3)}, OK, 7},
        {23, 10, {Int(3)}, OK, 7},
        {22, 0x10000, {Int(0x10000)}, OK, 0},
        {22, -6, {Int(7)}, OK, -42},
        {53, -7, {Int(3)}, OK, -1},
        {53, 7, {Int(-3)}, OK, 1},
        {53, INT_MIN, {Int(-1)}, OK, 0},
        {53, 7, {Int(0)}, ACTION_Fail_DivideByZero, 7},
        {27, 0, {}, OK, 1},
        {71, 1, {}, OK, 0},
        {27, 2, {}, PARAM_Fail_InvalidValue, 2},
        {20, 1, {Ref(0, 0)}, PARAM_Fail_InvalidValue, 1},
        {17, 1, {Const(VT_Location, 9)}, OK, 9},
        {75, 0, {Int(6)}, OK, 5},
        {75, 3, {Int(0)}, OK, 0},
        {76, 0, {Int(5), Int(5)}, OK, 5},
        {76, 0, {Int(5), Int(8)}, OK, 7},
    };
    for (const Case& c : cases)
    {
        FakeServices services;
        cProject project(&services);
        project.Variables = {MakeVariable(sValue::Make(VT_Int, c.Start))};
        std::vector<sParameter> params = {Var(0)};
        params.insert(params.end(), c.Operands.begin(), c.Operands.end());
        EXPECT_EQ(RunOne(project, Act(c.Opcode, params)), c.Expected) << c.Opcode << " " << c.Start;
        EXPECT_EQ(project.Variables[0].Value.Data, c.End) << c.Opcode << " " << c.Start;
    }
}

TEST(ScriptDataActions, Targets)
{
    FakeServices services;
    cProject project(&services);
    // The variable and the named reference hold different units, so the hit points of 3 and 4 tell
    // which source an action went through.
    project.Variables = {MakeVariable(sValue::Make(VT_Unit, 3))};
    project.References = {MakeVariable(sValue::Make(VT_Unit, 4))};
    services.UnitHP[3] = 50;
    // Member of a project variable, of a named reference; a named
    // reference itself cannot be overwritten.
    EXPECT_EQ(RunOne(project, Act(20, {Ref(4, 0, 3), Int(25)})), OK);
    EXPECT_EQ(services.UnitHP[3], 75);
    EXPECT_EQ(RunOne(project, Act(17, {Ref(7, 0, 3), Int(10)})), OK);
    EXPECT_EQ(services.UnitHP[4], 10);
    EXPECT_EQ(RunOne(project, Act(17, {Ref(6, 0), Int(10)})), Fail_InternalError);
    // An integer constant as the target of 17 is taken for a unit set index; this project has no
    // sets, so 1 is out of range.
    EXPECT_EQ(RunOne(project, Act(17, {Int(1), Int(10)})), PARAM_Fail_InvalidUnitSetIndex);
    EXPECT_EQ(RunOne(project, Act(18, {Ref(4, 0, 8)})), PARAM_Fail_InvalidMemberIndex);
    EXPECT_EQ(RunOne(project, Act(18, {Var(3)})), PARAM_Fail_InvalidVariableIndex);
    // Action 5 writes the local named by p0's index, whatever its source.
    cTrigger& trigger = AddTrigger(project, 40, {Act(5, {Var(0), Int(8)})});
    trigger.Locals = {MakeVariable(sValue())};
    // RunOne would not do here: it removes its trigger, and the written local has to be read after
    // the run.
    EXPECT_EQ(trigger.StartRun(sContext{&project, &trigger}, cEvent(40)), OK);
    EXPECT_EQ(trigger.Locals[0].Value, sValue::Make(VT_Int, 8));
}

TEST(ScriptDataActions, AutoChange)
{
    cProject project;
    // A clock that is not 0 shows that the first change is scheduled from the current time: 1000 +
    // 200 = 1200.
    project.Time = 1000;
    project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
    EXPECT_EQ(RunOne(project, Act(24, {Var(0), Int(5), Int(200)})), OK);
    EXPECT_EQ(project.Variables[0].AutoChange, 1u);
    EXPECT_EQ(project.Variables[0].NextChange, 1200);
    // The clock goes to 1450 and passes the due times 1200 and 1400, so one update adds two steps
    // of 5.
    EXPECT_EQ(project.Update(450), OK);
    EXPECT_EQ(project.Variables[0].Value.Data, 10);
    EXPECT_EQ(RunOne(project, Act(25, {Var(0), Int(1), Int(100)})), OK);
    EXPECT_EQ(project.Variables[0].AutoChange, 2u);
    EXPECT_EQ(RunOne(project, Act(26, {Var(0)})), OK);
    EXPECT_EQ(project.Variables[0].AutoChange, 0u);
    EXPECT_EQ(RunOne(project, Act(24, {Ref(4, 0, 0), Int(1), Int(100)})), Fail_InternalError);
}

TEST(ScriptDataActions, UnitSets)
{
    struct Case
    {
        const char* What;
        cAction Action;
        int Expected;
        // Content of set 0 afterwards; failing rows expect the starting {2, 4}.
        std::vector<int> Set0;
    };
    // Assigning to a variable that holds a set replaces the units of that set. Opcodes 109/110,
    // 111/112 and 128/129 are pairs of a filter and its opposite: of set 2, {1, 3, 6, 8}, 109
    // takes {1, 3} and 110 the remaining {6, 8}. The source may be the target set itself. A bad
    // operand has to be found before set 0 is touched.
    const std::vector<Case> cases = {
        {"assign a unit", Act(17, {Var(0), Const(VT_Unit, 9)}), OK, {9}},
        {"assign itself", Act(17, {Var(0), Const(VT_UnitSet, 0)}), OK, {2, 4}},
        {"assign a set", Act(17, {Var(0), Const(VT_UnitSet, 1)}), OK, {4, 6}},
        {"assign a group", Act(17, {Int(0), Const(VT_AIGroup, 3)}), OK, {1, 8}},
        {"assign an integer", Act(17, {Var(0), Int(5)}), PARAM_Fail_InvalidValueType, {2, 4}},
        {"clear", Act(31, {Var(0)}), OK, {}},
        {"clear a constant", Act(31, {Const(VT_UnitSet, 0)}), Fail_InternalError, {2, 4}},
        {"insert", Act(32, {Const(VT_UnitSet, 0), Const(VT_Unit, 3)}), OK, {2, 3, 4}},
        {"insert present", Act(32, {Const(VT_UnitSet, 0), Const(VT_Unit, 4)}), OK, {2, 4}},
        {"remove absent", Act(33, {Const(VT_UnitSet, 0), Const(VT_Unit, 5)}), OK, {2, 4}},
        {"insert into an integer", Act(32, {Int(0), Const(VT_Unit, 5)}), COND_Fail_InvalidType1, {2, 4}},
        {"in location", Act(34, {Const(VT_UnitSet, 0), Const(VT_Location, 1)}), OK, {2, 5}},
        {"all in location", Act(167, {Const(VT_UnitSet, 0), Const(VT_Location, 1)}), OK, {2, 5, 7}},
        {"bad location", Act(34, {Const(VT_UnitSet, 0), Const(VT_Location, 2)}), PARAM_Fail_InvalidLocationIndex,
         {2, 4}},
        {"union", Act(35, {Const(VT_UnitSet, 0), Const(VT_UnitSet, 1)}), OK, {2, 4, 6}},
        {"intersect", Act(36, {Const(VT_UnitSet, 0), Const(VT_UnitSet, 1)}), OK, {4}},
        {"subtract group", Act(37, {Const(VT_UnitSet, 0), Const(VT_AIGroup, 5)}), OK, {2}},
        {"union with an integer", Act(35, {Const(VT_UnitSet, 0), Int(1)}), COND_Fail_InvalidType1, {2, 4}},
        {"bad group", Act(35, {Const(VT_UnitSet, 0), Const(VT_AIGroup, 9)}), PARAM_Fail_InvalidGroupIndex, {2, 4}},
        {"infantry of a set", Act(109, {Const(VT_UnitSet, 0), Int(0), Const(VT_UnitSet, 2)}), OK, {1, 3}},
        {"not infantry", Act(110, {Const(VT_UnitSet, 0), Int(0), Const(VT_UnitSet, 2)}), OK, {6, 8}},
        {"player 1 of the set itself", Act(111, {Const(VT_UnitSet, 0), Int(1), Const(VT_UnitSet, 0)}), OK, {}},
        {"not player 1 of a group", Act(112, {Const(VT_UnitSet, 0), Int(1), Const(VT_AIGroup, 3)}), OK, {8}},
        {"prototype", Act(128, {Const(VT_UnitSet, 0), Int(0), Const(VT_UnitSet, 2)}), OK, {3, 6}},
        {"other prototypes", Act(129, {Const(VT_UnitSet, 0), Int(0), Const(VT_UnitSet, 2)}), OK, {1, 8}},
        {"bad prototype", Act(128, {Const(VT_UnitSet, 0), Int(7), Const(VT_UnitSet, 2)}),
         PARAM_Fail_InvalidUnitTypeIndex, {2, 4}},
        {"filter an integer", Act(109, {Const(VT_UnitSet, 0), Int(0), Int(2)}), PARAM_Fail_InvalidValueType, {2, 4}},
        {"bad set", Act(35, {Const(VT_UnitSet, 7), Const(VT_UnitSet, 1)}), PARAM_Fail_InvalidUnitSetIndex, {2, 4}},
    };
    for (const Case& c : cases)
    {
        FakeServices services;
        // Unit 8 is listed twice and out of order, so assigning this group shows that the set
        // sorts and drops repeats: {8, 1, 8} becomes {1, 8}.
        services.Groups[3] = {8, 1, 8};
        services.Groups[5] = {4};
        cProject project(&services);
        project.UnitSets.resize(3);
        project.UnitSets[0].Units = {2, 4};
        project.UnitSets[1].Units = {4, 6};
        project.UnitSets[2].Units = {1, 3, 6, 8};
        project.Variables = {MakeVariable(sValue::Make(VT_UnitSet, 0))};
        EXPECT_EQ(RunOne(project, c.Action), c.Expected) << c.What;
        EXPECT_EQ(project.UnitSets[0].Units, c.Set0) << c.What;
        // The variable still refers to set 0 in every row: the actions change the set's units, not
        // the reference.
        EXPECT_EQ(project.Variables[0].Value, sValue::Make(VT_UnitSet, 0)) << c.What;
    }

    FakeServices services;
    services.Groups[3] = {};
    cProject project(&services);
    EXPECT_EQ(RunOne(project, Act(32, {Const(VT_AIGroup, 3), Const(VT_Unit, 2)})), OK);
    EXPECT_EQ(RunOne(project, Act(33, {Const(VT_AIGroup, 3), Const(VT_Unit, 2)})), OK);
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"join 3 2", "leave 3 2"}));
}

TEST(ScriptDataActions, TimersAndTriggers)
{
    cProject project;
    project.Timers.resize(1);
    AddTrigger(project, 3, {Act(13, {})}).Name = "Ambush";
    struct Case
    {
        cAction Action;
        int Expected;
    };
    // Each step relies on the state left before it: the second start of 2000 fails because the
    // first still runs, while 73 may set 3000 on a running timer. Reordering the rows changes the
    // expected results.
    const std::vector<Case> steps = {
        {Act(74, {Const(VT_Timer, 0)}), TIMER_Fail_NotRunning},
        {Act(72, {Const(VT_Timer, 0), Int(0)}), TIMER_Fail_ZeroTime},
        {Act(72, {Const(VT_Timer, 0), Int(2000)}), OK},
        {Act(72, {Const(VT_Timer, 0), Int(2000)}), TIMER_Fail_Running},
        {Act(73, {Const(VT_Timer, 0), Int(3000)}), OK},
        {Act(74, {Const(VT_Timer, 0)}), OK},
        {Act(72, {Const(VT_Timer, 1), Int(10)}), PARAM_Fail_InvalidTimerIndex},
        {Act(30, {Const(VT_Trigger, 0)}), OK},
        {Act(30, {Const(VT_Trigger, 4)}), PARAM_Fail_InvalidTriggerIndex},
    };
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(RunOne(project, steps[i].Action), steps[i].Expected) << i;
    EXPECT_EQ(project.Timers[0].Running, 0);
    EXPECT_EQ(project.Timers[0].Period, 3000);
    EXPECT_EQ(project.Triggers[0].Enabled, 0);
    EXPECT_EQ(project.RaiseEvent(cEvent(3)), OK);
    EXPECT_TRUE(project.Triggers[0].IsIdle());
    // Trigger 28 takes the stored constant, even from a variable parameter.
    sParameter stored = Var(0);
    // The project has no variables, so reading variable 0 would fail; OK shows that the stored
    // value names the trigger.
    stored.Value = sValue::Make(VT_Trigger, 0);
    EXPECT_EQ(RunOne(project, Act(28, {stored})), OK);
    EXPECT_EQ(project.Triggers[0].Enabled, 1);

    // 54 disables the running trigger, which still finishes its run.
    cTrigger& self = AddTrigger(project, 9, {Act(54, {}, 1), Act(16, {Int(100)})});
    EXPECT_EQ(project.RaiseEvent(cEvent(9)), TRIGGER_OK_Waiting);
    EXPECT_EQ(self.Enabled, 0);
    // Update moves the clock by 50 and ResumeTriggers lets due triggers go on, so the second round
    // reaches the wait of 100.
    for (int i = 0; i < 2; ++i)
    {
        project.Update(50);
        project.ResumeTriggers();
    }
    EXPECT_TRUE(self.IsIdle());
}
