/*
 * Checks the script engine from its small parts up to whole event runs: result names, unit sets,
 * automatic change, timers, the interpreter, events, conditions and object members. An event
 * raised on a project starts the enabled, idle triggers of its kind; each run follows the
 * successor indices from action to action until it ends, fails or waits. Waiting runs go on in a
 * later resume pass, after the clock has moved. Several tests set fields such as Current,
 * Dispatching or NextChange by hand to reach a state directly, so they depend on the meaning of
 * those fields.
 */
#include "ScriptTestSupport.h"

using namespace ScriptTest;

TEST(ScriptResults, NamesAreFixed)
{
    // The texts are compared character by character, so rewording a name fails here. Codes 79 and
    // -1 lie outside the known results and give the fallback text.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "OK"},
        {3, "Fail_InternalError"},
        {27, "COND_OK_True"},
        {52, "TRIGGER_OK_Waiting"},
        {56, "TRIGGER_Fail_ContineWithoutWait"},
        {78, "SAVE_Fail_BufferIsShort"},
        {79, "{GetResultString:INVALID_RESULT}"},
        {-1, "{GetResultString:INVALID_RESULT}"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(GetResultString(code), name) << code;
    // A set drops repeats, so a size equal to ResultCount proves that no two codes share a name.
    std::set<std::string> names;
    for (int code = 0; code < ResultCount; ++code)
        names.insert(GetResultString(code));
    EXPECT_EQ(names.size(), size_t(ResultCount));
    EXPECT_EQ(names.count("{GetResultString:INVALID_RESULT}"), 0u);
}

TEST(ScriptUnitSet, MergesKeepOrderAndUniqueness)
{
    struct Case
    {
        const char* What;
        std::vector<int> A, B, Union, Intersect, Subtract;
    };
    // In the overlap row, A {1, 3, 5, 7} and B {3, 4, 7, 8} share 3 and 7: the intersection keeps
    // these two, the subtraction leaves {1, 5}, and the union lists them once.
    const std::vector<Case> cases = {
        {"disjoint", {1, 5}, {2, 9}, {1, 2, 5, 9}, {}, {1, 5}},
        {"overlap", {1, 3, 5, 7}, {3, 4, 7, 8}, {1, 3, 4, 5, 7, 8}, {3, 7}, {1, 5}},
        {"self", {2, 4}, {2, 4}, {2, 4}, {2, 4}, {}},
        {"other empty", {2, 4}, {}, {2, 4}, {}, {2, 4}},
        {"set empty", {}, {1}, {1}, {}, {}},
    };
    for (const Case& c : cases)
    {
        // Three copies are needed because the operations change the set in place.
        cUnitSet u, i, s;
        u.Units = i.Units = s.Units = c.A;
        u.Union(c.B);
        i.Intersect(c.B);
        s.Subtract(c.B);
        EXPECT_EQ(u.Units, c.Union) << c.What;
        EXPECT_EQ(i.Units, c.Intersect) << c.What;
        EXPECT_EQ(s.Units, c.Subtract) << c.What;
    }
    cUnitSet set;
    for (int unit : {5, 1, 5, 3})
        set.Insert(unit);
    // Inserted as 5, 1, 5, 3: the units end up in ascending order and the second 5 adds nothing.
    EXPECT_EQ(set.Units, (std::vector<int>{1, 3, 5}));
    // Unit 4 is not in the set, so removing it has no effect.
    set.Remove(4);
    set.Remove(3);
    EXPECT_EQ(set.Units, (std::vector<int>{1, 5}));
    // FindNext gives the unit after the one passed in. It reports false both for the last unit and
    // for one that has left the set, and this is what ends a script loop whose current unit is
    // gone.
    int next = 0;
    EXPECT_TRUE(set.FindNext(1, next));
    EXPECT_EQ(next, 5);
    EXPECT_FALSE(set.FindNext(5, next)); // last
    EXPECT_FALSE(set.FindNext(3, next)); // no longer in the set
    EXPECT_FALSE(cUnitSet().FindNext(1, next));
}

TEST(ScriptVariable, AutoChangeCatchesUpInOneStep)
{
    cProject project;
    // With the clock at 10000 the due times 7500, 8500 and 9500 have passed, so three steps of 5
    // make 15 and the next change falls on 10500.
    project.Time = 10000;
    cVariable grow;
    grow.AutoChange = 1;
    grow.Step = 5;
    grow.Period = 1000;
    grow.NextChange = 7500;
    EXPECT_EQ(grow.StepAutoChange(project), OK);
    EXPECT_EQ(grow.Value.Data, 15);
    EXPECT_EQ(grow.NextChange, 10500);

    cVariable shrink = grow;
    shrink.AutoChange = 2;
    shrink.NextChange = 10000; // not below the clock: nothing yet
    EXPECT_EQ(shrink.StepAutoChange(project), OK);
    EXPECT_EQ(shrink.Value.Data, 15);

    // A period of 0 would never catch up: the change is switched off.
    cVariable stuck = grow;
    stuck.Period = 0;
    // Due time 0 is long past, so only the period of 0 decides the outcome.
    stuck.NextChange = 0;
    EXPECT_EQ(stuck.StepAutoChange(project), OK);
    EXPECT_EQ(stuck.AutoChange, 0u);

    // A very long catch-up wraps like the step-by-step sum would.
    cVariable far;
    far.AutoChange = 1;
    far.Step = 3;
    far.Period = 1;
    far.NextChange = -2000000000;
    // From -2000000000 to 2000000000 there are 4,000,000,000 periods of 1. That count does not fit
    // a signed 32-bit integer but does fit an unsigned one; times 3 it is 12,000,000,000, which
    // wraps to -884901888.
    project.Time = 2000000000;
    EXPECT_EQ(far.StepAutoChange(project), OK);
    EXPECT_EQ(far.NextChange, 2000000000);
    EXPECT_EQ(far.Value.Data, int32(4000000000u * 3u));

    cVariable odd = grow;
    odd.AutoChange = 3;
    // With a period of 1000 the next due time becomes 1000, although the clock stands at
    // 2000000000. The value stays at the 15 copied from grow.
    odd.NextChange = 0;
    EXPECT_EQ(odd.StepAutoChange(project), Fail_InternalError);
    EXPECT_EQ(odd.NextChange, 1000) << "one period, not a catch-up";
    EXPECT_EQ(odd.Value.Data, 15);
}

// A stored variable whose mode is unknown ends the project's step with 3,
// each time a period later.
TEST(ScriptVariable, UnknownAutoChangeModeFailsTheUpdateOncePerPeriod)
{
    cProject project;
    cVariable& odd = project.Variables.emplace_back();
    odd.AutoChange = 3;
    odd.Period = 100;
    odd.NextChange = 50;
    // The clock reads 50, 100, 150 and 200 after these updates. A change is due only when
    // NextChange lies below the clock, so 50 at time 50 does nothing, 50 at time 100 fails and
    // moves on to 150, and the same pattern repeats with 150 and 250.
    const int32 steps[] = {50, 50, 50, 50};
    const int expected[] = {OK, Fail_InternalError, OK, Fail_InternalError};
    const int32 next[] = {50, 150, 150, 250};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        EXPECT_EQ(project.Update(steps[i]), expected[i]) << "step " << i;
        EXPECT_EQ(project.Variables[0].NextChange, next[i]) << "step " << i;
    }
}

TEST(ScriptTimer, StartStopAndClock)
{
    cTimer timer;
    EXPECT_EQ(timer.Stop(), TIMER_Fail_NotRunning);
    EXPECT_EQ(timer.Start(0), TIMER_Fail_ZeroTime);
    EXPECT_EQ(timer.Start(1000), OK);
    // Set by hand so that the reset to 0 in Restart can be seen.
    timer.Elapsed = 300;
    EXPECT_EQ(timer.Start(500), TIMER_Fail_Running);
    // The refused start must leave the running period alone; it is Restart that may replace it.
    EXPECT_EQ(timer.Period, 1000);
    EXPECT_EQ(timer.Restart(500), OK);
    EXPECT_EQ(timer.Elapsed, 0);
    EXPECT_EQ(timer.Restart(0), TIMER_Fail_ZeroTime);

    // The clock: a repeating timer keeps the remainder, a single one stops;
    // both raise the timer event with their index; a stored repeating
    // timer of period 0 runs out once and stops.
    FakeServices services;
    cProject project(&services);
    // The fields are running, repeat, period and elapsed time. After 50 ms timer 0 reaches 150,
    // passes 120 and keeps 30; timer 1 stands at 50 of 60; timer 2 runs out at once.
    project.Timers = {cTimer{1, 1, 120, 100}, cTimer{1, 0, 60, 0}, cTimer{1, 1, 0, 0}};
    project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
    cTrigger& onTimer = AddTrigger(project, 6, {Act(20, {Var(0), Local(0)})});
    // Kind 1 marks a local that is filled from the event, here with the index of the timer that
    // ran out.
    onTimer.Locals = {MakeVariable(sValue(), 1)};
    EXPECT_EQ(project.Update(50), OK);
    EXPECT_EQ(project.Time, 50);
    EXPECT_EQ(project.Timers[0].Elapsed, 30);
    EXPECT_EQ(project.Timers[0].Running, 1);
    EXPECT_EQ(project.Timers[1].Running, 1);
    EXPECT_EQ(project.Timers[2].Running, 0);
    // Timers 0 and 2 ran out, so their indices add up to 2. Index 0 adds nothing to the sum, which
    // is why timer 0 is checked through its elapsed time.
    EXPECT_EQ(project.Variables[0].Value.Data, 0 + 2);
    EXPECT_EQ(project.Update(50), OK);
    EXPECT_EQ(project.Timers[1].Running, 0);
    // Timer 1 reaches 100 of 60 and adds its index 1, while timer 0 gets to 80 of 120 and stays
    // silent.
    EXPECT_EQ(project.Variables[0].Value.Data, 2 + 1);
}

TEST(ScriptInterpreter, BadActionsFail)
{
    // Opcodes that are known but cannot run have results of their own; the others here, including
    // 168 and 999, end in the general internal error.
    std::vector<std::pair<uint32, int>> cases = {{29, Fail_NotImplemented}, {52, TRIGGER_Fail_DeprecatedAction},
                                                 {168, Fail_InternalError}, {999, Fail_InternalError}};
    for (uint32 opcode : {0u, 3u, 4u, 12u, 15u, 87u, 88u, 89u, 90u, 91u, 92u, 93u, 107u, 115u, 116u})
        cases.push_back({opcode, Fail_InternalError});
    for (const auto& [opcode, expected] : cases)
    {
        FakeServices services;
        cProject project(&services);
        // The bad action comes second, so the run is already under way when it fails and has to be
        // reset, not merely refused at the start.
        AddTrigger(project, 1, {Act(13, {}, 1), Act(opcode, {})});
        EXPECT_EQ(project.RaiseEvent(cEvent(1)), expected) << opcode;
        EXPECT_TRUE(project.Triggers[0].IsIdle()) << opcode;
        // A bad opcode must fail before it reaches the services.
        EXPECT_TRUE(services.Calls.empty()) << opcode;
    }
}

TEST(ScriptInterpreter, SuccessorsAndLimits)
{
    struct Case
    {
        const char* What;
        std::vector<cAction> Actions;
        int Expected;
    };
    // A successor is an index into the action list. Index 0 is refused, so no run can return to
    // its first action, and -3 is below the allowed negative values. In the fourth row 2 and 1
    // make action 6 take its false successor -2, which ends the run with OK; action 29 would have
    // failed. Actions 1 and 2 of the last row lead to each other without waiting until the depth
    // limit stops them.
    const std::vector<Case> cases = {
        {"successor 0", {Act(13, {}, 1), Act(13, {}, 0)}, Fail_InternalError},
        {"successor past the end", {Act(13, {}, 5)}, Fail_InternalError},
        {"successor below -2", {Act(13, {}, -3)}, Fail_InternalError},
        {"false successor", {Act(6, {Int(2), Int(1)}, 1, -2), Act(29, {})}, OK},
        {"loop that never waits", {Act(13, {}, 1), Act(13, {}, 2), Act(13, {}, 1)}, TRIGGER_Fail_MaxDepthReached},
    };
    for (const Case& c : cases)
    {
        cProject project(&GetServicesWithoutMission());
        AddTrigger(project, 1, c.Actions);
        EXPECT_EQ(project.RaiseEvent(cEvent(1)), c.Expected) << c.What;
        EXPECT_TRUE(project.Triggers[0].IsIdle()) << c.What;
    }

    // A trigger with nothing to do returns 0 and stays idle.
    cProject project;
    cTrigger& empty = AddTrigger(project, 1, {});
    // Started directly, so the result of the run itself is seen and not that of a dispatch.
    EXPECT_EQ(empty.StartRun(sContext{&project, &empty}, cEvent(1)), OK);
    EXPECT_TRUE(empty.IsIdle());
    EXPECT_EQ(empty.LastResult, 0u);
    // Resuming a trigger that does not wait.
    EXPECT_EQ(empty.Resume(sContext{&project, &empty}), TRIGGER_Fail_NotRunning);
}

// An event runs a trigger at once only when an enabled, idle trigger of
// its kind listens and no dispatch is under way; WouldRunTriggers says so
// before the event is raised, as the fog's pass asks.
TEST(ScriptInterpreter, WouldRunTriggersAnswersAsTheEventRuns)
{
    struct Case
    {
        const char* What;
        uint32 Kind;
        uint8 Enabled;
        // Stands for a run in progress: the trigger's Current is set to action 0 instead of the
        // idle value -1.
        bool Running;
        bool Dispatching;
        bool Runs;
    };
    const Case cases[] = {
        {"an idle trigger of the kind", 8, 1, false, false, true},
        {"a trigger of another kind", 7, 1, false, false, false},
        {"a disabled trigger", 8, 0, false, false, false},
        {"a trigger already running", 8, 1, true, false, false},
        {"inside a dispatch", 8, 1, false, true, false},
    };
    for (const Case& c : cases)
    {
        cProject project;
        project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
        cTrigger& trigger = AddTrigger(project, c.Kind, {Act(18, {Var(0)})});
        trigger.Enabled = c.Enabled;
        trigger.Current = c.Running ? 0 : -1;
        // During a dispatch the raised event is queued, so its trigger does not run within this
        // call and the count stays 0.
        project.Dispatching = c.Dispatching ? 1 : 0;
        // The question comes first because raising the event could change the state it asks about.
        // The count in variable 0 then shows whether the answer was right.
        EXPECT_EQ(project.WouldRunTriggers(8), c.Runs) << c.What;
        project.RaiseEvent(cEvent(8));
        EXPECT_EQ(project.Variables[0].Value.Data, c.Runs ? 1 : 0) << c.What;
    }
}

TEST(ScriptInterpreter, EventParametersBindToTheFirstRunOfEventLocals)
{
    cProject project;
    cTrigger& trigger = AddTrigger(project, 1, {Act(13, {})});
    // Kind 1 locals take event parameters. Locals 1 and 2 form the first unbroken run of them;
    // local 4 is also of kind 1 but comes after a gap.
    for (uint32 kind : {0u, 1u, 1u, 0u, 1u})
        trigger.Locals.push_back(MakeVariable(sValue::Make(VT_Int, -9), kind));
    cEvent event(1);
    event.AddParam(VT_Unit, 10);
    event.AddParam(VT_Unit, 11);
    event.AddParam(VT_Unit, 12);
    EXPECT_EQ(project.RaiseEvent(event), OK);
    // Units 10 and 11 go to locals 1 and 2. The third parameter, 12, finds no place, and local 4
    // keeps its -9.
    const std::vector<int32> expected = {-9, 10, 11, -9, -9};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(trigger.Locals[i].Value.Data, expected[i]) << i;

    // Fewer parameters than locals: the rest keep their values.
    cEvent one(1);
    one.AddParam(VT_Unit, 20);
    EXPECT_EQ(project.RaiseEvent(one), OK);
    EXPECT_EQ(trigger.Locals[1].Value.Data, 20);
    // Local 2 still holds 11 from the previous event, not its first value -9: locals keep their
    // contents between runs.
    EXPECT_EQ(trigger.Locals[2].Value.Data, 11);
}

TEST(ScriptInterpreter, WaitsAndTheLogicFrame)
{
    FakeServices services;
    cProject project(&services);
    project.Variables = {MakeVariable(sValue::Make(VT_Int, 0)), MakeVariable(sValue::Make(VT_Int, 0))};
    // Tick trigger: wait 0 ms, then count in variable 0.
    AddTrigger(project, 0, {Act(16, {Int(0)}, 1), Act(18, {Var(0)})});
    // Unit-killed trigger: wait 0 ms, then count in variable 1.
    AddTrigger(project, 1, {Act(16, {Int(0)}, 1), Act(18, {Var(1)})});

    // Twenty frames move the clock to 1000, so a frame lasts 50 ms. None of them lets the tick
    // trigger count; frame 20 is the first that does.
    for (uint32 frame = 0; frame < 20; ++frame)
        StepLogicFrame(project, frame);
    EXPECT_EQ(project.Time, 1000);
    EXPECT_EQ(project.Variables[0].Value.Data, 0);
    StepLogicFrame(project, 20);
    // Started by the tick before the clock moved: resumed in the same frame.
    EXPECT_EQ(project.Variables[0].Value.Data, 1);
    EXPECT_TRUE(project.Triggers[0].IsIdle());

    // Raised later in a frame: resumed in the next one.
    project.RaiseEvent(cEvent(1));
    // Even a wait of 0 ms suspends the run: the count has to stay 0 until a later resume pass.
    EXPECT_EQ(project.Triggers[1].LastResult, uint32(TRIGGER_OK_Waiting));
    EXPECT_EQ(project.Variables[1].Value.Data, 0);
    StepLogicFrame(project, 21);
    EXPECT_EQ(project.Variables[1].Value.Data, 1);

    // A 1,000 ms wait goes on at the first resume pass that reaches it.
    project.Triggers[1].Actions[0].Params[0] = Int(1000);
    project.RaiseEvent(cEvent(1));
    // Taken right after the event, while the clock has not moved, so it equals the time at which
    // the wait ends.
    const int32 due = project.Time + 1000;
    uint32 frame = 22;
    while (project.Time < due)
    {
        // Checked before each further frame, so a wait that ended early would be noticed.
        EXPECT_EQ(project.Variables[1].Value.Data, 1);
        StepLogicFrame(project, frame++);
    }
    // The frame whose clock reaches the due time also resumes the trigger; no additional frame is
    // needed.
    EXPECT_EQ(project.Variables[1].Value.Data, 2);

    // The presentation waits are fixed when the action runs.
    services.DialogMs = 3000;
    services.TvMs = 700;
    services.CameraMs = 250;
    for (auto [opcode, wait] : std::vector<std::pair<uint32, int32>>{{150, 3000}, {159, 700}, {164, 250}})
    {
        // A new project starts with its clock at 0, so the end of the wait equals its length.
        cProject waits(&services);
        cTrigger& trigger = AddTrigger(waits, 1, {Act(opcode, {})});
        EXPECT_EQ(waits.RaiseEvent(cEvent(1)), TRIGGER_OK_Waiting);
        EXPECT_EQ(trigger.WaitUntil, wait) << opcode;
        // The trigger stays on the waiting action; it moves to the successor when it resumes.
        EXPECT_EQ(trigger.Current, 0);
    }
}

TEST(ScriptInterpreter, LoopOverUnitsEndsWhenTheCurrentUnitDies)
{
    FakeServices services;
    cProject project(&services);
    project.UnitSets.resize(1);
    project.UnitSets[0].Units = {2, 4, 6};
    project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
    // For each unit of set 0: count it, then take it out of the set as its
    // death would.
    cTrigger& loop = AddTrigger(project, 5,
                                {Act(8, {Local(0), Const(VT_UnitSet, 0)}, 1), Act(9, {Local(0)}, 2, -1),
                                 Act(18, {Var(0)}, 3), Act(33, {Const(VT_UnitSet, 0), Local(0)}, 4),
                                 Act(10, {Local(0), Const(VT_UnitSet, 0)}, 1)});
    // Local 0 carries the current unit: 8 puts in unit 2, 18 counts it and 33 removes it. Action
    // 10 then looks for the unit after 2, which is no longer in the set, so test 9 takes its
    // successor -1 and the run ends.
    loop.Locals = {MakeVariable(sValue())};
    EXPECT_EQ(project.RaiseEvent(cEvent(5)), OK);
    // The first unit left the set inside the body: the loop ended after it.
    EXPECT_EQ(project.Variables[0].Value.Data, 1);
    EXPECT_EQ(project.UnitSets[0].Units, (std::vector<int>{4, 6}));
}

TEST(ScriptEvents, DispatchOrderQueueAndFailures)
{
    FakeServices services;
    cProject project(&services);
    project.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
    project.UnitSets.resize(1);
    // Both units of the event below are in this set, which shows which of them the event takes
    // out.
    project.UnitSets[0].Units = {3, 8};
    // Var 0 records the order: each trigger shifts it and adds its number.
    auto record = [](int32 n) { return std::vector<cAction>{Act(22, {Var(0), Int(10)}, 1), Act(20, {Var(0), Int(n)})}; };
    AddTrigger(project, 1, record(1));
    AddTrigger(project, 1, record(2)).Enabled = 0;
    AddTrigger(project, 1, record(3));
    cTrigger& waiting = AddTrigger(project, 1, record(4));
    // A Current of 0 marks the trigger as busy and its due time lies far ahead, so the event must
    // pass it over and number 4 is not recorded.
    waiting.Current = 0;
    waiting.LastResult = TRIGGER_OK_Waiting;
    waiting.WaitUntil = 1000000;
    cEvent death(1);
    death.AddParam(VT_Unit, 8);
    death.AddParam(VT_Unit, 3);
    EXPECT_EQ(project.RaiseEvent(death), OK);
    // Trigger 1 makes 0 * 10 + 1 = 1 and trigger 3 makes 1 * 10 + 3 = 13; the disabled trigger
    // leaves no digit.
    EXPECT_EQ(project.Variables[0].Value.Data, 13);
    // The first parameter of the event, unit 8, leaves the sets; the second, unit 3, stays.
    EXPECT_EQ(project.UnitSets[0].Units, (std::vector<int>{3}));

    // Events raised during a dispatch are queued and follow it in order.
    cProject nested(&services);
    nested.Variables = {MakeVariable(sValue::Make(VT_Int, 0))};
    AddTrigger(nested, 7, record(1));
    AddTrigger(nested, 8, record(2));
    // Set by hand to imitate a running dispatch, so the events that follow are queued instead of
    // run.
    nested.Dispatching = 1;
    EXPECT_EQ(nested.RaiseEvent(cEvent(8)), OK);
    EXPECT_EQ(nested.RaiseEvent(cEvent(7)), OK);
    // RaiseEvent may be called during a dispatch because it queues; DispatchEvent refuses to nest
    // and leaves the queue as it was.
    EXPECT_EQ(nested.DispatchEvent(cEvent(7)), Fail_InternalError);
    nested.Dispatching = 0;
    ASSERT_EQ(nested.PendingEvents.size(), 2u);
    // No trigger listens to kind 9, but raising it also works off the queue: kind 8 records 2,
    // then kind 7 makes 2 * 10 + 1 = 21.
    EXPECT_EQ(nested.RaiseEvent(cEvent(9)), OK);
    EXPECT_TRUE(nested.PendingEvents.empty());
    EXPECT_EQ(nested.Variables[0].Value.Data, 21);

    // A failing trigger is reset, the queue emptied, the failure returned.
    cProject failing(&services);
    AddTrigger(failing, 1, {Act(29, {})});
    // Placed in the queue beforehand to show that events still pending are dropped when a trigger
    // fails.
    failing.PendingEvents.push_back(cEvent(2));
    EXPECT_EQ(failing.RaiseEvent(cEvent(1)), Fail_NotImplemented);
    EXPECT_TRUE(failing.PendingEvents.empty());
    EXPECT_TRUE(failing.Triggers[0].IsIdle());
    // If the flag stayed set after a failure, later events would be queued and never run.
    EXPECT_EQ(failing.Dispatching, 0u);
}

TEST(ScriptEvents, ParameterTypes)
{
    for (uint32 type = 0; type < 40; ++type)
    {
        const bool accepted = (type >= 1 && type <= 9) || type == 11 || type == 13 || (type >= 21 && type <= 30);
        cEvent event(2);
        EXPECT_EQ(event.AddParam(type, 5), accepted ? OK : int(PARAM_Fail_InvalidValueType)) << type;
        // A refused type must not leave a half-added parameter, as parameters bind to locals by
        // position.
        EXPECT_EQ(event.Params.size(), accepted ? 1u : 0u) << type;
    }
}

TEST(ScriptConditions, Kinds)
{
    FakeServices services;
    services.Groups[4] = {1, 7};
    cProject project(&services);
    // Set 0 stays empty and set 1 holds unit 7, which gives kind 17 one true and one false case.
    project.UnitSets.resize(2);
    project.UnitSets[1].Units = {7};
    project.Variables = {MakeVariable(sValue::Make(VT_Unit, 7))};
    struct Case
    {
        uint32 Kind;
        std::vector<sParameter> Params;
        int Expected;
    };
    // Kind 5 with a unit 7 and an integer 7 is true. Kind 11 tests for any value other than 0, so
    // -4 holds too. Kind 16 accepts a set or a group as its second operand, and 17 is true for an
    // empty set. A missing operand, as in kind 5 with one parameter, fails like an unusable one;
    // the error of an operand comes back in place of true or false.
    const std::vector<Case> cases = {
        {0, {}, COND_OK_False},
        {1, {}, COND_OK_True},
        {5, {Var(0), Int(7)}, COND_OK_True}, // only Data is compared
        {6, {Var(0), Int(7)}, COND_OK_False},
        {7, {Int(-1), Int(0)}, COND_OK_True},
        {8, {Int(3), Int(3)}, COND_OK_True},
        {9, {Int(3), Int(3)}, COND_OK_False},
        {10, {Int(3), Int(4)}, COND_OK_False},
        {11, {Int(0)}, COND_OK_False},
        {11, {Int(-4)}, COND_OK_True},
        {16, {Var(0), Const(VT_UnitSet, 1)}, COND_OK_True},
        {16, {Var(0), Const(VT_AIGroup, 4)}, COND_OK_True},
        {16, {Int(2), Const(VT_AIGroup, 4)}, COND_OK_False},
        {16, {Var(0), Int(1)}, COND_Fail_InvalidType2},
        {16, {Var(0), Const(VT_UnitSet, 9)}, PARAM_Fail_InvalidUnitSetIndex},
        {17, {Const(VT_UnitSet, 0)}, COND_OK_True},
        {17, {Const(VT_UnitSet, 1)}, COND_OK_False},
        {17, {Const(VT_UnitSet, -1)}, PARAM_Fail_InvalidUnitSetIndex},
        {18, {Int(0), Const(VT_Location, 1)}, COND_Fail_InvalidType1},
        {2, {}, Fail_InternalError},
        {24, {}, Fail_InternalError},
        {26, {}, Fail_InternalError},
        {5, {Int(1)}, PARAM_Fail_InvalidValue},
        {5, {Ref(0, 0), Int(1)}, PARAM_Fail_InvalidValue},
        {5, {Ref(9, 0), Int(1)}, Fail_InternalError},
        {5, {Var(5), Int(1)}, PARAM_Fail_InvalidVariableIndex},
    };
    for (const Case& c : cases)
    {
        cCondition condition = Cond(c.Kind, c.Params);
        // The context has no trigger, so these rows must not use locals.
        EXPECT_EQ(condition.Evaluate(sContext{&project, nullptr}), c.Expected) << c.Kind;
    }
    // Group membership and the failing kind 18 are settled without asking the services to test a
    // condition.
    EXPECT_TRUE(services.Calls.empty());

    // The world's tests go to the services with resolved operands.
    EXPECT_EQ(Cond(19, {Const(VT_AIGroup, 4), Const(VT_Location, 2)}).Evaluate(sContext{&project, nullptr}),
              COND_OK_True);
    EXPECT_EQ(Cond(25, {Const(VT_Player, 3)}).Evaluate(sContext{&project, nullptr}), COND_OK_True);
    // The log shows the numbers 4 and 2 for kind 19 and 3 for kind 25, in the order of the two
    // calls.
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"cond 19 4 2 list 2", "cond 25 3 0"}));
}

TEST(ScriptConditions, GraphWalk)
{
    cProject project;
    struct Case
    {
        const char* What;
        std::vector<cCondition> Nodes;
        // Index of the node where the walk begins; with an empty node list even 0 is past the end.
        int32 First;
        int Expected;
    };
    // Each node names a successor for true and one for false, where -1 ends the walk as true and
    // -2 as false. "And" links the nodes through the true edge, "or" through the false edge: in
    // the fourth row node 0 fails, its false edge leads to node 1, and that holds. Node 0 cannot
    // be a successor, and a cycle ends in an error instead of running on. The first row passes an
    // operand that would fail if it were read, but kind 1 does not read it.
    const std::vector<Case> cases = {
        {"true without operands", {Cond(1, {Ref(0, 0)}, -1)}, 0, COND_OK_True},
        {"and: both hold", {Cond(11, {Int(1)}, 1, -2), Cond(11, {Int(1)}, -1, -2)}, 0, COND_OK_True},
        {"and: second fails", {Cond(11, {Int(1)}, 1, -2), Cond(11, {Int(0)}, -1, -2)}, 0, COND_OK_False},
        {"or: second holds", {Cond(11, {Int(0)}, -1, 1), Cond(11, {Int(1)}, -1, -2)}, 0, COND_OK_True},
        {"edge to node 0", {Cond(1, {}, 1), Cond(1, {}, 0)}, 0, Fail_InternalError},
        {"edge past the end", {Cond(1, {}, 4)}, 0, Fail_InternalError},
        {"entry past the end", {}, 0, Fail_InternalError},
        {"cycle", {Cond(1, {}, 1), Cond(1, {}, 2), Cond(1, {}, 1)}, 0, Fail_InternalError},
        {"kind 3 not evaluated", {Cond(1, {}, 1), Cond(3, {})}, 0, Fail_InternalError},
        {"failing operand", {Cond(11, {Var(0)})}, 0, PARAM_Fail_InvalidVariableIndex},
    };
    for (const Case& c : cases)
    {
        // The action only carries the graph; its conditions are evaluated directly and it is never
        // run.
        cAction action = Act(1, {});
        action.Conditions = c.Nodes;
        action.FirstCondition = c.First;
        EXPECT_EQ(action.EvaluateConditions(sContext{&project, nullptr}), c.Expected) << c.What;
    }
}

TEST(ScriptObjectServer, OwnObjects)
{
    FakeServices services;
    cProject project(&services);
    project.UnitSets.resize(2);
    project.UnitSets[1].Units = {1, 2, 3};
    AddTrigger(project, 0, {}).Enabled = 1;
    // Period 2500 and elapsed time 1999 are not whole thousands, so the members that give seconds
    // show how they round.
    project.Timers = {cTimer{1, 0, 2500, 1999}};
    const sValue point = sValue::Point(-3.75f, 12.5f);
    struct Read
    {
        sValue Object;
        int32 Member;
        int Expected;
        sValue Result;
    };
    // Timer members 2 and 3 give whole seconds, cut off and not rounded: 2500 becomes 2 and 1999
    // becomes 1. Point coordinates are cut toward zero, so -3.75 gives -3. Member 1 of a trigger
    // is the opposite of member 0.
    const std::vector<Read> reads = {
        {sValue::Make(VT_Bool, 1), 0, OK, sValue::Make(VT_Bool, 0)},
        {sValue::Make(VT_Bool, 0), 1, PARAM_Fail_InvalidMemberIndex, {}},
        {sValue::Make(VT_UnitSet, 1), 0, OK, sValue::Make(VT_Int, 3)},
        {sValue::Make(VT_UnitSet, 0), 1, OK, sValue::Make(VT_Bool, 1)},
        {sValue::Make(VT_UnitSet, 0), 2, OK, sValue::Make(VT_Bool, 1)},
        {sValue::Make(VT_UnitSet, 0), 3, PARAM_Fail_InvalidMemberIndex, {}},
        {sValue::Make(VT_UnitSet, 2), 0, PARAM_Fail_InvalidUnitSetIndex, {}},
        {sValue::Make(VT_Trigger, 0), 0, OK, sValue::Make(VT_Bool, 1)},
        {sValue::Make(VT_Trigger, 0), 1, OK, sValue::Make(VT_Bool, 0)},
        {sValue::Make(VT_Trigger, 1), 0, PARAM_Fail_InvalidTriggerIndex, {}},
        {sValue::Make(VT_Timer, 0), 0, OK, sValue::Make(VT_Bool, 1)},
        {sValue::Make(VT_Timer, 0), 1, OK, sValue::Make(VT_Bool, 0)},
        {sValue::Make(VT_Timer, 0), 2, OK, sValue::Make(VT_Int, 2)},
        {sValue::Make(VT_Timer, 0), 3, OK, sValue::Make(VT_Int, 1)},
        {sValue::Make(VT_Timer, 0), 4, OK, sValue::Make(VT_Int, 2500)},
        {sValue::Make(VT_Timer, 0), 5, OK, sValue::Make(VT_Int, 1999)},
        {sValue::Make(VT_Timer, 0), 6, PARAM_Fail_InvalidMemberIndex, {}},
        {sValue::Make(VT_Timer, -1), 0, PARAM_Fail_InvalidTimerIndex, {}},
        {point, 0, OK, sValue::Make(VT_Int, -3)},
        {point, 1, OK, sValue::Make(VT_Int, 12)},
        {sValue::Make(VT_Int, 1), 0, Fail_NotImplemented, {}},
        {sValue::Make(VT_Unit, 2), 3, OK, sValue::Make(VT_Int, 0)}, // handed to the world layer
        {sValue::Make(VT_Unit, 20), 3, PARAM_Fail_InvalidUnitIndex, {}},
    };
    for (const Read& r : reads)
    {
        // An unusual starting value makes any write visible: a failing read has to leave the
        // result untouched.
        sValue result = sValue::Make(99, 99);
        EXPECT_EQ(project.GetMember(r.Object, r.Member, result), r.Expected) << r.Object.Type << "." << r.Member;
        EXPECT_EQ(result, r.Expected == OK ? r.Result : sValue::Make(99, 99)) << r.Object.Type << "." << r.Member;
    }
    struct Write
    {
        sValue Object;
        int32 Member;
        sValue Value;
        int Expected;
    };
    // The object's index is checked before the member: set 5 reports a bad index, while the
    // existing set 1 reports that its member is read-only. Writable members take a VT_Bool and
    // refuse an integer, even one with the value 1.
    const std::vector<Write> writes = {
        {sValue::Make(VT_Bool, 1), 0, sValue::Make(VT_Bool, 0), MEMBER_Fail_ReadOnly},
        {sValue::Make(VT_UnitSet, 1), 0, sValue::Make(VT_Int, 0), MEMBER_Fail_ReadOnly},
        {sValue::Make(VT_UnitSet, 5), 0, sValue::Make(VT_Int, 0), PARAM_Fail_InvalidUnitSetIndex},
        {sValue::Make(VT_Trigger, 0), 0, sValue::Make(VT_Int, 0), PARAM_Fail_InvalidValueType},
        {sValue::Make(VT_Trigger, 0), 2, sValue::Make(VT_Bool, 0), PARAM_Fail_InvalidMemberIndex},
        {sValue::Make(VT_Timer, 0), 0, sValue::Make(VT_Bool, 0), MEMBER_Fail_ReadOnly},
        {sValue::Make(VT_Timer, 0), 1, sValue::Make(VT_Int, 1), PARAM_Fail_InvalidValueType},
        {point, 0, sValue::Make(VT_Int, 1), MEMBER_Fail_ReadOnly},
        {sValue::Make(VT_Int, 1), 0, sValue::Make(VT_Int, 1), Fail_NotImplemented},
    };
    for (const Write& w : writes)
        EXPECT_EQ(project.SetMember(w.Object, w.Member, w.Value), w.Expected) << w.Object.Type << "." << w.Member;

    // Member 1 is the inverted flag, so writing true to it disables the trigger.
    EXPECT_EQ(project.SetMember(sValue::Make(VT_Trigger, 0), 1, sValue::Make(VT_Bool, 1)), OK);
    EXPECT_EQ(project.Triggers[0].Enabled, 0);
    // A true value other than 1 is stored as 1, so Enabled holds 0 or 1 and not the raw 5.
    EXPECT_EQ(project.SetMember(sValue::Make(VT_Trigger, 0), 0, sValue::Make(VT_Bool, 5)), OK);
    EXPECT_EQ(project.Triggers[0].Enabled, 1);
    EXPECT_EQ(project.SetMember(sValue::Make(VT_Timer, 0), 1, sValue::Make(VT_Bool, 1)), OK);
    EXPECT_EQ(project.Timers[0].Repeat, 1);
}
