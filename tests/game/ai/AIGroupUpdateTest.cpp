// The once-a-second update of AI groups: disabled groups and remembered
// orders, the strength comparison, enemies and their memory, the status
// machine and keeping near the base.

#include "AIGroupTestSupport.h"
#include "game/entities/Descriptors.h"

namespace
{
// --- Update ---------------------------------------------------------------------

TEST_F(AIGroupTest, DisabledGroupsAndRememberedOrders)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 human = Create("units/Rifleman.unit", 120.0f, 100.0f, 2);
    const int32 g = AddGroup({a});
    const int32 led = AddGroup({human});
    const int32 empty = AddGroup({});
    GetAIGroups().InitializeGroups();
    // This makes the group of unit `human` count as disabled: the controller of the player owning
    // its member decides, although that group's own Tactic stays 0.
    World().GetPlayer(2).ControllerType = CONTROLLER_HUMAN;
    struct Case
    {
        const char* What;
        int32 Group;
        int32 Tactic;
        bool Disabled;
    };
    for (const Case& c :
         {Case{"computer's group", g, 0, false}, Case{"switched off", g, 4, true},
          Case{"led by a human player's unit", led, 0, true}, Case{"no members", empty, 0, true}})
    {
        // The tactic is set just for the check and put back to 0 afterwards, because two cases
        // share group g and the group in `led` goes on to take an order below.
        Group(c.Group).Tactic = c.Tactic;
        EXPECT_EQ(Group(c.Group).IsDisabled(), c.Disabled) << c.What;
        Group(c.Group).Tactic = 0;
    }
    // An order to a disabled group is only remembered; the group carries
    // it out first thing once it can act.
    GWAIGroup& group = Group(led);
    // Kept by value, so the comparison after the order can show that the running task was left
    // alone.
    const GAITask before = group.Task;
    group.OrderMoveToPoint(GVector2(60.0f, 70.0f), true);
    EXPECT_EQ(group.Memory.cmd, AIC_MOVE);
    EXPECT_EQ(group.Memory.intvar, -1);
    EXPECT_FLOAT_EQ(group.Memory.pointvar.x, 60.0f);
    EXPECT_EQ(group.Task.task, before.task);
    // Player 2 is still human here, so an update must neither consume the remembered order nor
    // pass it to the member.
    group.Update();
    EXPECT_EQ(group.Memory.cmd, AIC_MOVE);
    EXPECT_EQ(Task(Unit(human)), TARGET_TASK_UNSPECIFIED);
    // With a computer controller the group is enabled again. The next update moves the order from
    // Memory to Task, which empties Memory back to AIC_NONE, and gives the member its move.
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    group.Update();
    EXPECT_EQ(group.Memory.cmd, AIC_NONE);
    EXPECT_EQ(group.Task.task, AIC_MOVE);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(human)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, CompareStrengthsOverTheEightCategories)
{
    struct Case
    {
        const char* What;
        float Strength[8];
        float Firepower[8];
        float Time;
        // Sum of the strength in those categories that the firepower cannot reduce, that is where
        // strength is above zero and firepower is zero or negative. In the mixed case this is 300
        // + 50 = 350, and the same two categories are flagged in Hopeless.
        float Unhurtable;
        uint8 Hopeless[8];
    };
    // Time adds up strength divided by firepower over the categories that can be hurt. With every
    // class damaged each quotient is 10 (10/1, 20/2 up to 80/8), which makes 80. The mixed case
    // has just 100/10 = 10, as its other two defended categories go to Unhurtable. A category
    // without strength adds nothing, whatever the firepower.
    const Case cases[] = {
        {"nothing on either side", {}, {}, 0.0f, 0.0f, {}},
        {"every class damaged", {10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4, 5, 6, 7, 8}, 80.0f, 0.0f, {}},
        {"firepower without defenders", {0, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5, 5, 5}, 0.0f, 0.0f, {}},
        {"armour no gun hurts",
         {0, 0, 0, 0, 0, 500, 0, 0},
         {4, 4, 4, 4, 4, 0, 4, 4},
         0.0f,
         500.0f,
         {0, 0, 0, 0, 0, 1}},
        {"mixed",
         {100, 0, 0, 0, 0, 300, 0, 50},
         {10, 0, 0, 0, 0, 0, 0, -1},
         10.0f,
         350.0f,
         {0, 0, 0, 0, 0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        GBattleEstimate estimate;
        // A leftover value, so that the cases expecting 0 also prove that the function overwrites
        // Time instead of adding to it.
        estimate.Time = 99.0f;
        GWAIGroup::CompareStrengths(c.Strength, estimate, c.Firepower);
        EXPECT_FLOAT_EQ(estimate.Time, c.Time) << c.What;
        EXPECT_FLOAT_EQ(estimate.Unhurtable, c.Unhurtable) << c.What;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(estimate.Hopeless[i], c.Hopeless[i]) << c.What << " category " << i;
    }
}

TEST_F(AIGroupTest, LandingAndFlagBuildingsAreNeverEnemies)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 soldier = Create("units/Rifleman.unit", 110.0f, 100.0f, 1);
    const int32 landing = Create("units/Landing.unit", 100.0f, 115.0f, 1);
    const int32 house = Create("units/House.unit", 90.0f, 110.0f, 1);
    const int32 far = Create("units/Rifleman.unit", 220.0f, 220.0f, 1);
    const int32 own = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 g = AddGroup({a, own});
    GetAIGroups().InitializeGroups();
    // All are seen by player 0, so sight cannot be the reason when one of them is dropped below.
    for (int32 unit : {soldier, landing, house, far, own})
        Unit(unit).SeenByPlayer[0] = true;
    GWAIGroup& group = Group(g);
    // The soldier is the centre of the search, and the far unit at (220, 220) lies about 163 from
    // him. A radius of 300 covers it, so its absence at the end comes from the assessment and not
    // from the marking.
    GetGameVariables().AIGroupEnemySearchRadius = 300.0f;
    GetGameVariables().AIGroupEnemyFledRadius = 10.0f;
    group.MarkEnemiesNear(soldier);
    // The search marks every other side's unit near the attacker.
    ASSERT_GT(group.Enemies.GetCount(), landing);
    // The landing unit does get marked; it is AssessEnemies that clears the mark. Enemies is
    // indexed by unit index, hence the length check before the access.
    EXPECT_TRUE(group.Enemies[landing]);
    // Own units are never marked (the list may stop before them).
    EXPECT_TRUE(own >= group.Enemies.GetCount() || !group.Enemies[own]);
    group.AssessEnemies();
    // The indices come out in ascending unit order, and the soldier was created before the house.
    ASSERT_EQ(group.EnemyIndices.GetCount(), 2);
    EXPECT_EQ(group.EnemyIndices[0], soldier);
    EXPECT_EQ(group.EnemyIndices[1], house);
    EXPECT_FALSE(group.Enemies[landing]);
    // Beyond the defended range plus the fled radius it is forgotten.
    EXPECT_FALSE(group.Enemies[far]);
    // 100 is the midpoint of the two enemies left, at x 110 and 90. Counting the far unit at 220
    // as well would give 140.
    EXPECT_FLOAT_EQ(group.EnemyPos.x, 100.0f);
}

TEST_F(AIGroupTest, MarkingEnemiesTakesOnlyThoseStrictlyWithinTheSearchRadius)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 soldier = Create("units/Rifleman.unit", 110.0f, 100.0f, 1);
    // Distances count from the attacker at (110, 100), not from the group: this unit is 19.5 away
    // from him but 29.5 from the group's member, and is still taken. The next one is exactly 20
    // away and is left out.
    const int32 inside = Create("units/Rifleman.unit", 129.5f, 100.0f, 1);
    const int32 onTheEdge = Create("units/Rifleman.unit", 110.0f, 120.0f, 1);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    GetGameVariables().AIGroupEnemySearchRadius = 20.0f;
    GWAIGroup& group = Group(g);
    group.MarkEnemiesNear(soldier);
    ASSERT_GT(group.Enemies.GetCount(), inside);
    EXPECT_TRUE(group.Enemies[soldier]);
    EXPECT_TRUE(group.Enemies[inside]);
    // A list that ends before this index counts as unmarked too; the length test also keeps the
    // access in range.
    EXPECT_TRUE(onTheEdge >= group.Enemies.GetCount() || !group.Enemies[onTheEdge]);
}

TEST_F(AIGroupTest, StoppedMovingGroupReturnsToItsBaseAfterFiveUpdates)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 g = AddGroup({a, b});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    group.OrderMoveToPoint(GVector2(130.0f, 100.0f), true);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
    // The members stand (the order is done): five updates count down.
    for (int32 unit : {a, b})
    {
        // The test drops its own reference once the target has been handed over. The two loops
        // that follow then clear both target slots, so the members have no order left when the
        // group next looks at them.
        GTarget* stop = new GTarget(TARGET_TASK_STOP);
        Unit(unit).AssignTarget(stop, false);
        stop->Release();
    }
    for (int32 unit : {a, b})
        Unit(unit).ClearPrimaryTarget();
    for (int32 unit : {a, b})
        Unit(unit).ClearCurrentTarget();
    std::vector<uint32> counters;
    // The first update that finds the members standing sets the counter to 5 and the next four
    // bring it down to 1. The status stays AIS_MOVE all that time; the sixth update, after the
    // loop, is the one that acts.
    for (int i = 0; i < 5; ++i)
    {
        group.Update();
        counters.push_back(group.WaitCounter);
        EXPECT_EQ(group.Status, AIS_MOVE) << "update " << i;
    }
    EXPECT_EQ(counters, (std::vector<uint32>{5, 4, 3, 2, 1}));
    group.Update();
    // Back to the base point: a new move there.
    EXPECT_EQ(group.Task.task, AIC_SET_BASE);
    // The base point is the midpoint of the members' starting positions, (100 + 104) / 2, and not
    // the 130 they were ordered to.
    EXPECT_FLOAT_EQ(group.Task.target.x, 102.0f);
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, FightResumesTheTaskTenQuietUpdatesAfterTheLastEnemy)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 b = Create("units/Rifleman.unit", 104.0f, 100.0f);
    const int32 far = Create("units/Rifleman.unit", 160.0f, 100.0f);
    const int32 g = AddGroup({a, b, far});
    GetAIGroups().InitializeGroups();
    // With a radius of 20, b is near the fight and `far` is not, whether one measures from the
    // fighter (4 and 60) or from the attacked point at (110, 110) (about 12 and 51).
    GetGameVariables().AIGroupCombatRadius = 20.0f;
    GWAIGroup& group = Group(g);
    group.Status = AIS_EASE;
    // A wide range keeps every member within its base area. Straying members get the same note and
    // the same attack-move order, so with a small range the checks on `far` could pass for the
    // wrong reason.
    group.MaxDefenseRange = 200.0f;
    // The first member fights: the group switches, stops its busy members
    // and sends the idle far one to the fight.
    // (A soldier of the test has no gun: the fight is set as its current
    // order directly.)
    GTarget* attack = new GTarget(TARGET_TASK_ATTACK);
    attack->SetPoint(GPoint3(110.0f, 0.0f, 110.0f));
    Unit(a).CurrentTarget = attack;
    group.Update();
    EXPECT_EQ(group.Status, AIS_FIGHT);
    // Both counters stay at 0 while a member is fighting; the countdown starts with the first
    // quiet update.
    EXPECT_EQ(group.CombatCounter, 0u);
    EXPECT_EQ(group.WaitCounter, 0u);
    EXPECT_EQ(Unit(far).AIGroupNote, AIN_FIGHTER_EXCEPTION);
    EXPECT_EQ(Task(Unit(far)), TARGET_TASK_ATTACK_MOVE);
    EXPECT_EQ(Unit(b).AIGroupNote, AIN_NONE);
    // Quiet from now on.
    for (int32 unit : {a, b, far})
    {
        Unit(unit).ClearPrimaryTarget();
        Unit(unit).ClearCurrentTarget();
    }
    std::vector<uint32> counters;
    // The first quiet update sets the counter to 10 and the tenth leaves it at 1, still in
    // AIS_FIGHT. It takes an eleventh to reach 0 and give the task again.
    for (int i = 0; i < 10; ++i)
    {
        group.Update();
        counters.push_back(group.CombatCounter);
        EXPECT_EQ(group.Status, AIS_FIGHT) << "update " << i;
    }
    EXPECT_EQ(counters, (std::vector<uint32>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    group.Update();
    EXPECT_EQ(group.CombatCounter, 0u);
    // The set-base task given again.
    EXPECT_EQ(group.Status, AIS_MOVE);
    EXPECT_EQ(Task(Unit(b)), TARGET_TASK_MOVE);
}

TEST_F(AIGroupTest, MembersStrayingFromTheBaseAreSentBack)
{
    Start();
    GetGameVariables().AIGRoupDefenseTolerance = 5.0f;
    struct Case
    {
        const char* What;
        bool OnPath;
        float BackX;
        float BackZ;
    };
    for (const Case& c : {Case{"base point", false, 100.0f, 100.0f}, Case{"base path", true, 150.0f, 100.0f}})
    {
        // One test body runs both cases, so the world is torn down and built anew by hand. The
        // group set is reached through a global accessor and is not part of these objects, so it
        // has to be emptied separately or the first case's group would remain.
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        Start();
        const int32 home = Create("units/Rifleman.unit", 100.0f, 100.0f);
        // About 78 from the base point (100, 100) and 60 from the nearest point of the path, (150,
        // 100). Both exceed the range of 40 even with the tolerance of 5 added.
        const int32 stray = Create("units/Rifleman.unit", 150.0f, 160.0f);
        const int32 g = AddGroup({home, stray});
        GetAIGroups().InitializeGroups();
        GWAIGroup& group = Group(g);
        // Set by hand, because the midpoint of the two members would be (125, 130). Each would
        // then stand about 39 from it, inside the range of 40, and nobody would have strayed.
        group.StartPos = GPoint2(100.0f, 100.0f);
        group.MaxDefenseRange = 40.0f;
        group.Status = AIS_EASE;
        if (c.OnPath)
            group.BasePathIdx = AddPath({GVector2(100.0f, 100.0f), GVector2(200.0f, 100.0f)});
        group.Update();
        EXPECT_EQ(Unit(stray).AIGroupNote, AIN_FIGHTER_EXCEPTION) << c.What;
        // Stops the test before the lines below read through a null target.
        ASSERT_NE(Unit(stray).PrimaryTarget, nullptr) << c.What;
        EXPECT_EQ(Task(Unit(stray)), TARGET_TASK_ATTACK_MOVE) << c.What;
        // The way back leads to the base point, or with a path to the path's point nearest the
        // stray, which has his own x of 150. The margin of 8 leaves the exact spot open.
        EXPECT_NEAR(Unit(stray).PrimaryTarget->Point.x, c.BackX, 8.0f) << c.What;
        EXPECT_NEAR(Unit(stray).PrimaryTarget->Point.z, c.BackZ, 8.0f) << c.What;
        EXPECT_EQ(Unit(home).AIGroupNote, AIN_NONE) << c.What;
    }
}
} // namespace
