// What the world and the group's own members read of the AI groups: the
// record's reset when the archive makes it, the mend of loaded members, and
// the hunt rules and tactic factor that a member's own choices use.

#include <cfloat>

#include "AIGroupTestSupport.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// The archive's reset sets the group's own entry and working values and
// leaves its state, flags and counters as they were.
TEST_F(AIGroupTest, TheArchivesResetSetsTheGroupsOwnFieldsAndKeepsItsState)
{
    GWAIGroup group;
    group.Task.task = AIC_MOVE;
    group.Task.targetpath = 3;
    group.Task.startnode = 2;
    group.Memory.cmd = AIC_MOVE;
    group.Memory.intvar = 5;
    group.StartPos = GPoint2(4.0f, 5.0f);
    group.BasePathIdx = 1;
    group.WorldIndex = 7;
    group.HelpID = 2;
    for (bool& cap : group.Caps)
        cap = false;
    group.RefreshPhase = 9;
    group.LoFreqPhase = 9;
    group.TCSMember = 4;
    group.LastReconFrame = 50;
    group.LastArtilleryFrame = 60;
    group.Status = AIS_FIGHT;
    group.Flags = 6;
    group.WaitCounter = 3;
    group.CombatCounter = 8;

    group.InitializeInternal(12);
    EXPECT_EQ(group.Task.task, AIC_NONE);
    EXPECT_EQ(group.Task.targetpath, -1);
    EXPECT_EQ(group.Task.startnode, -1);
    EXPECT_EQ(group.Memory.cmd, AIC_NONE);
    EXPECT_EQ(group.Memory.intvar, -1);
    EXPECT_FLOAT_EQ(group.StartPos.x, 0.0f);
    EXPECT_FLOAT_EQ(group.StartPos.y, 0.0f);
    EXPECT_EQ(group.BasePathIdx, -1);
    EXPECT_EQ(group.WorldIndex, -1);
    EXPECT_EQ(group.HelpID, -1);
    for (bool cap : group.Caps)
        EXPECT_TRUE(cap);
    EXPECT_EQ(group.RefreshPhase, 0);
    EXPECT_EQ(group.LoFreqPhase, 1);
    EXPECT_EQ(group.TCSMember, -1);
    EXPECT_EQ(group.LastReconFrame, -10000);
    EXPECT_EQ(group.LastArtilleryFrame, -10000);
    EXPECT_EQ(group.Status, AIS_FIGHT);
    EXPECT_EQ(group.Flags, 6u);
    EXPECT_EQ(group.WaitCounter, 3u);
    EXPECT_EQ(group.CombatCounter, 8u);
}

// After a load an abandoned vehicle or building leaves its group and no
// longer names it; other members, abandoned soldiers among them, stay.
TEST_F(AIGroupTest, TheMendAfterLoadingDropsAbandonedContainers)
{
    Start();
    const int32 soldier = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 gun = Create("units/Gun.unit", 20.0f, 10.0f);
    const int32 house = Create("units/House.unit", 30.0f, 10.0f);
    const int32 deserter = Create("units/Rifleman.unit", 40.0f, 10.0f);
    const int32 group = AddGroup({soldier, gun, house, deserter});
    GetAIGroups().InitializeGroups();
    ASSERT_EQ(Group(group).Members.GetCount(), 4);
    for (int32 unit : {gun, house, deserter})
        Unit(unit).Abandoned = true;
    Group(group).CheckIntegrityAndFix();
    ASSERT_EQ(Group(group).Members.GetCount(), 2);
    EXPECT_EQ(Group(group).Members[0], soldier);
    EXPECT_EQ(Group(group).Members[1], deserter);
    EXPECT_EQ(Unit(gun).AIGroup, -1);
    EXPECT_EQ(Unit(house).AIGroup, -1);
    EXPECT_EQ(Unit(deserter).AIGroup, group);
}

// A loaded game makes the members from the units that name the group. The
// game never saved must hold the same members after every frame, also in
// the frames between the group's own updates: a house that takes a member
// in joins (it takes the group), a member that dies leaves (it names none).
TEST_F(AIGroupTest, AfterEachFrameTheMembersAreTheUnitsThatNameTheGroup)
{
    Start();
    const int32 a = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 b = Create("units/Rifleman.unit", 12.0f, 10.0f);
    const int32 house = Create("units/House.unit", 30.0f, 10.0f);
    const int32 g = AddGroup({a, b});
    GetAIGroups().InitializeGroups();
    ASSERT_EQ(Group(g).Members.GetCount(), 2);
    Unit(house).AIGroup = Unit(a).AIGroup;
    Unit(b).AIGroup = -1;
    // A frame on which this group does not update.
    GetAIGroups().UpdateGroups(Group(g).RefreshPhase + 1);
    ASSERT_EQ(Group(g).Members.GetCount(), 2);
    EXPECT_EQ(Group(g).Members[0], a);
    EXPECT_EQ(Group(g).Members[1], house);
    const uint64 hash = GetAIGroups().HashGroups(0);
    // As a load rebuilds them.
    Group(g).Members.Clear();
    for (int32 unit : {a, b, house})
        if (Unit(unit).AIGroup >= 0)
            GetAIGroups().AddUnitToGroup(Unit(unit).AIGroup, unit);
    EXPECT_EQ(GetAIGroups().HashGroups(0), hash);
}

TEST_F(AIGroupTest, MembersReadTheirGroupsHuntRulesAndTacticFactor)
{
    Start();
    GGameVariables& variables = GetGameVariables();
    variables.AIGroupDefenseTacticMultiplier = 0.5f;
    variables.AIGroupScoutTacticMultiplier = 2.0f;
    variables.AIGroupNormal = 1.5f;
    const int32 defender = Create("units/Rifleman.unit", 10.0f, 10.0f);
    const int32 scout = Create("units/Rifleman.unit", 60.0f, 10.0f);
    const int32 enemy = Create("units/Rifleman.unit", 200.0f, 200.0f, 1);
    const int32 defence = AddGroup({defender}, 0);
    const int32 scouting = AddGroup({scout}, 1);
    const int32 empty = AddGroup({}, 0);
    GetAIGroups().InitializeGroups();
    Group(defence).BasePathIdx = 2;
    Group(defence).Bravery = 1;

    GIAIGroups::HuntRules rules;
    ASSERT_TRUE(GetAIGroups().GetHuntRules(defence, rules));
    EXPECT_FLOAT_EQ(rules.MaxDefenseRange, 40.0f);
    EXPECT_EQ(rules.BasePathIdx, 2);
    EXPECT_FLOAT_EQ(rules.StartPos.x, 10.0f);
    // Only a defending group in use that can act hunts.
    EXPECT_FALSE(GetAIGroups().GetHuntRules(scouting, rules));
    EXPECT_FALSE(GetAIGroups().GetHuntRules(empty, rules));
    EXPECT_FALSE(GetAIGroups().GetHuntRules(-1, rules));
    EXPECT_FALSE(GetAIGroups().GetHuntRules(99, rules));

    // 1.0 until the group knows an enemy, then bravery over tactic.
    EXPECT_FLOAT_EQ(GetAIGroups().GetTacticFactor(defence), 1.0f);
    EXPECT_FLOAT_EQ(GetAIGroups().GetTacticFactor(-1), 1.0f);
    Group(defence).EnemyIndices.Add(enemy);
    EXPECT_FLOAT_EQ(GetAIGroups().GetTacticFactor(defence), 3.0f);
}
} // namespace
