// AI groups helping each other on a small open world: fall-back, spreading
// out, the choice of a helper (reachability through the members' own route
// search, hopeless classes before the score) and the supports called
// against enemy artillery.

#include <algorithm>
#include <vector>

#include "AIGroupTestSupport.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// --- Help and fall-back -----------------------------------------------------------

TEST_F(AIGroupTest, FallbackVariants)
{
    Start();
    const int32 location = World().Locations.Add();
    World().Locations[location].Centre[0] = 30.0f;
    World().Locations[location].Centre[1] = 40.0f;
    struct Case
    {
        const char* What;
        int32 Tactic;
        int32 FallbackLocation;
        bool Helpers;
        bool CombatGroupNear;
        uint32 Flags;
        int32 NewLocation;
        bool MembersLeft;
    };
    const Case cases[] = {
        {"scout with helpers waits at its task point", 1, -1, true, false,
         GWAIGroup::kWaitingForHelpers | GWAIGroup::kFallingBack, -1, false},
        {"retreat to the location", 0, location, false, false, GWAIGroup::kFallingBack, -2, false},
        {"join the combat group near", 0, -2, false, true, 0, -1, true},
        {"no combat group near", 0, -2, false, false, GWAIGroup::kNoFallback, -2, false},
        {"no location", 0, -1, false, false, GWAIGroup::kNoFallback, -1, false},
    };
    for (const Case& c : cases)
    {
        GetAIGroupSet().ClearGroups();
        const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
        const int32 near = Create("units/Rifleman.unit", 110.0f, 100.0f);
        const int32 g = AddGroup({a}, c.Tactic);
        const int32 combat = AddGroup({near}, c.CombatGroupNear ? 2 : 0);
        GetAIGroups().InitializeGroups();
        GWAIGroup& group = Group(g);
        group.FallbackLocation = c.FallbackLocation;
        group.Task.target = GPoint2(80.0f, 80.0f);
        if (c.Helpers)
            group.Helpers.Add(combat);
        group.Fallback();
        EXPECT_EQ(group.Flags, c.Flags) << c.What;
        EXPECT_EQ(group.FallbackLocation, c.NewLocation) << c.What;
        EXPECT_EQ(group.Members.IsEmpty(), c.MembersLeft) << c.What;
        if (c.MembersLeft)
        {
            EXPECT_EQ(Unit(a).AIGroup, combat) << c.What;
            EXPECT_EQ(Group(combat).Members.GetCount(), 2) << c.What;
        }
        if (c.NewLocation == -2 && c.FallbackLocation >= 0)
        {
            EXPECT_FLOAT_EQ(group.StartPos.x, 30.0f);
            EXPECT_EQ(Task(Unit(a)), TARGET_TASK_MOVE);
        }
        World().RemoveUnit(a);
        World().RemoveUnit(near);
    }
}

TEST_F(AIGroupTest, IdleGroupSpreadsOutAroundItsCentre)
{
    Start();
    GGameVariables& v = GetGameVariables();
    v.AIGroupSpreadInflation = 2.0f;
    v.AIGroupMinSpread = 6.0f;
    v.AIGroupMaxSpread = 30.0f;
    v.AIGroupSpreadVariation = 0.0f;
    const int32 near = Create("units/Rifleman.unit", 101.0f, 100.0f);
    const int32 far = Create("units/Rifleman.unit", 99.0f, 100.0f - 20.0f);
    const int32 g = AddGroup({near, far});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    group.CurrentPos = GPoint2(100.0f, 100.0f);
    group.Status = AIS_MOVE;
    group.SpreadOut();
    EXPECT_EQ(Unit(near).PrimaryTarget, nullptr);
    group.Status = AIS_EASE;
    const int32 seed = World().GetRandomSeed();
    group.SpreadOut();
    // One draw per member from the world's generator.
    EXPECT_NE(World().GetRandomSeed(), seed);
    ASSERT_NE(Unit(near).PrimaryTarget, nullptr);
    // 2 x 1 is raised to the least spread, 2 x 20 lowered to the most.
    EXPECT_NEAR(Unit(near).PrimaryTarget->Point.x, 106.0f, 0.01f);
    EXPECT_NEAR(Unit(near).PrimaryTarget->Point.z, 100.0f, 0.01f);
    ASSERT_NE(Unit(far).PrimaryTarget, nullptr);
    EXPECT_NEAR(Unit(far).PrimaryTarget->Point.z, 70.0f, 0.2f);
}

// A requester at (100, 100) and two combat groups of one soldier each, the
// nearer at 20 units, the farther at 50, with the helper score's weights
// (own defence, own invulnerability, enemy defence, enemy
// invulnerability, distance).
class AIGroupHelpTest : public AIGroupTest
{
protected:
    void StartThreeGroups(float ownDefense, float ownInvulnerability, float enemyDefense,
                          float enemyInvulnerability, float distance)
    {
        Start();
        GGameVariables& v = GetGameVariables();
        v.AIGroupHOwnDefense = ownDefense;
        v.AIGroupHOwnInvulnerability = ownInvulnerability;
        v.AIGroupHEnemyDefense = enemyDefense;
        v.AIGroupHEnemyInvulnerability = enemyInvulnerability;
        v.AIGroupHDistance = distance;
        r = Create("units/Rifleman.unit", 100.0f, 100.0f);
        farMember = Create("units/Rifleman.unit", 150.0f, 100.0f);
        nearMember = Create("units/Rifleman.unit", 120.0f, 100.0f);
        requester = AddGroup({r});
        far = AddGroup({farMember}, 2);
        near = AddGroup({nearMember}, 2);
        GetAIGroups().InitializeGroups();
    }
    int32 r = -1, farMember = -1, nearMember = -1, requester = -1, far = -1, near = -1;
};

// A box of blocking obstacles round a point, of the layer type (bit 2).
void WallIn(GWorld& world, float x, float z, float half)
{
    GArray<GLineSection> box;
    box.Add(GLineSection(x - half, z - half, x + half, z - half));
    box.Add(GLineSection(x + half, z - half, x + half, z + half));
    box.Add(GLineSection(x + half, z + half, x - half, z + half));
    box.Add(GLineSection(x - half, z + half, x - half, z - half));
    world.GetObstacleBlocks().Add(kBlockOwnerDoodad, 0, 2, box);
}

TEST_F(AIGroupHelpTest, HelperChoiceTakesTheBetterScoreAndRemembersUnreachableRequesters)
{
    StartThreeGroups(0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    // The nearer helper would win, but its biggest member stands walled in:
    // no straight way and no route of the search graph leads out.
    WallIn(World(), 120.0f, 100.0f, 3.0f);
    for (int32 unit : {r, farMember, nearMember})
        Unit(unit).MovementMask = 0x1EA;
    Group(requester).RequestHelp();
    EXPECT_EQ(Group(far).HelpID, requester);
    EXPECT_EQ(Group(far).Flags, uint32(GWAIGroup::kHelping));
    ASSERT_EQ(Group(near).IgnoreList.GetCount(), 1);
    EXPECT_EQ(Group(near).IgnoreList[0], requester);
    ASSERT_EQ(Group(requester).Helpers.GetCount(), 1);
    EXPECT_EQ(Group(requester).Helpers[0], far);
    EXPECT_EQ(Task(Unit(farMember)), TARGET_TASK_ATTACK_MOVE);

    // Asked again with the wall no obstacle for it, the nearer group stays
    // out; once it forgets the requester, its better score wins.
    Unit(nearMember).MovementMask = 0;
    Group(far).HelpID = -1;
    Group(far).Flags = 0;
    Group(requester).Helpers.Clear();
    Group(requester).RequestHelp();
    EXPECT_EQ(Group(far).HelpID, requester);
    EXPECT_EQ(Group(near).HelpID, -1);
    Group(far).HelpID = -1;
    Group(far).Flags = 0;
    Group(requester).Helpers.Clear();
    Group(near).IgnoreList.Clear();
    Group(requester).RequestHelp();
    EXPECT_EQ(Group(near).HelpID, requester);
    EXPECT_EQ(Group(far).HelpID, -1);
}

// Groups of units of no player are on nobody's team: none helps another.
TEST_F(AIGroupHelpTest, GroupsOfNoPlayerNeitherAskNorGiveHelp)
{
    StartThreeGroups(0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    for (int32 unit : {r, farMember, nearMember})
        Unit(unit).MovementMask = 0;
    Group(requester).RequestHelp();
    ASSERT_EQ(Group(requester).Helpers.GetCount(), 1);
    Group(Group(requester).Helpers[0]).HelpID = -1;
    Group(Group(requester).Helpers[0]).Flags = 0;
    Group(requester).Helpers.Clear();
    for (int32 unit : {r, farMember, nearMember})
        Unit(unit).Player = -1;
    Group(requester).RequestHelp();
    EXPECT_TRUE(Group(requester).Helpers.IsEmpty());
    EXPECT_EQ(Group(near).HelpID, -1);
    EXPECT_EQ(Group(far).HelpID, -1);
}

// Battle estimates handed out in the order they are asked for; nothing
// after the scripted ones.
struct ScriptedEstimates : GCombatLogicWithoutGame
{
    GBattleEstimate CompareStrengths(const float*, const float*) override
    {
        return Next < Estimates.size() ? Estimates[Next++] : GBattleEstimate();
    }
    std::vector<GBattleEstimate> Estimates;
    size_t Next = 0;
};

// A helping group whose last member leaves it (a unit changing groups)
// leaves the group it helps and hands its own helpers over while that group
// has room for them; without room they stop helping.
TEST_F(AIGroupHelpTest, AHelperLeftEmptyLeavesItsRequesterAndHandsOnItsHelpers)
{
    struct Case
    {
        const char* What;
        int32 RoomAtRequester;
        bool HandedOn;
    };
    const Case cases[] = {{"room for a helper", 2, true}, {"no room", 0, false}};
    StartThreeGroups(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetUnitAIGroup(nearMember, near)) << c.What;
        for (int32 g : {requester, near, far})
        {
            Group(g).Helpers.Clear();
            Group(g).HelpID = -1;
            Group(g).Flags &= ~uint32(GWAIGroup::kHelping);
        }
        GWAIGroup& helped = Group(requester);
        helped.MaxHelpCount = c.RoomAtRequester;
        Group(near).HelpGroup(requester, GVector2(100.0f, 100.0f));
        // The far group helps the near one.
        Group(far).HelpGroup(near, GVector2(120.0f, 100.0f));
        ASSERT_EQ(helped.Helpers.GetCount(), 1) << c.What;
        ASSERT_EQ(Group(near).Helpers.GetCount(), 1) << c.What;

        ASSERT_TRUE(SetUnitAIGroup(nearMember, requester)) << c.What;
        EXPECT_TRUE(Group(near).Members.IsEmpty()) << c.What;
        EXPECT_LT(FindIndex(helped.Helpers, near), 0) << c.What;
        EXPECT_EQ(FindIndex(helped.Helpers, far) >= 0, c.HandedOn) << c.What;
        EXPECT_EQ(Group(far).HelpID, c.HandedOn ? requester : near) << c.What;
        EXPECT_EQ((Group(far).Flags & GWAIGroup::kHelping) != 0, c.HandedOn) << c.What;
    }
}

TEST_F(AIGroupHelpTest, HelperChoiceCountsHopelessClassesFirstThenTheScore)
{
    StartThreeGroups(1.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    // Each candidate, in heap order, is estimated attacking the enemies
    // (e1: its hopeless classes and its time) and attacked by them (e2:
    // their time); score = e2 time / (e1 time + 1). The requester cannot
    // hurt class 5: a candidate that can counts 1.
    auto attacking = [](float time, bool hopelessAgainstArmour)
    {
        GBattleEstimate e;
        e.Time = time;
        e.Hopeless[5] = hopelessAgainstArmour ? 1 : 0;
        return e;
    };
    auto attacked = [](float time)
    {
        GBattleEstimate e;
        e.Time = time;
        return e;
    };
    struct Case
    {
        const char* What;
        GBattleEstimate FarE1, FarE2, NearE1, NearE2;
        int32 Helper;
    };
    const Case cases[] = {
        // Count 1 at score 0.5 beats count 0 at score 100.
        {"count beats score", attacking(1.0f, false), attacked(1.0f), attacking(0.0f, true), attacked(100.0f), far},
        {"equal counts: the better score", attacking(1.0f, false), attacked(1.0f), attacking(1.0f, false),
         attacked(4.0f), near},
        {"equal count and score: the first", attacking(1.0f, false), attacked(2.0f), attacking(1.0f, false),
         attacked(2.0f), far},
        // The best starts at count 0 and score 0.
        {"count 0 needs a score above 0", attacking(1.0f, true), attacked(0.0f), attacking(1.0f, true),
         attacked(0.0f), -1},
        {"count 0 with a score", attacking(1.0f, true), attacked(0.0f), attacking(1.0f, true), attacked(3.0f), near},
    };
    GICombatLogic& before = GetCombatLogic();
    for (const Case& c : cases)
    {
        ScriptedEstimates estimates;
        estimates.Estimates = {c.FarE1, c.FarE2, c.NearE1, c.NearE2};
        SetCombatLogic(&estimates);
        for (int32 g : {far, near})
        {
            Group(g).HelpID = -1;
            Group(g).Flags = 0;
        }
        Group(requester).Helpers.Clear();
        Group(requester).AttackEstimate = GBattleEstimate();
        Group(requester).AttackEstimate.Hopeless[5] = 1;
        Group(requester).RequestHelp();
        SetCombatLogic(&before);
        EXPECT_GE(estimates.Next, 4u) << c.What;
        EXPECT_EQ(Group(far).HelpID, c.Helper == far ? requester : -1) << c.What;
        EXPECT_EQ(Group(near).HelpID, c.Helper == near ? requester : -1) << c.What;
        EXPECT_EQ(Group(requester).Helpers.GetCount(), c.Helper >= 0 ? 1 : 0) << c.What;
    }
}

// The supports a test allows: each at a price, the calls recorded.
struct RecordingSupports : GIAISupports
{
    bool GetSupport(int32 type, int32, int32& price) override
    {
        price = Price;
        return type == Allowed;
    }
    void CallSupport(int32 player, int32 type, const GVector2& point, int32) override
    {
        Calls.push_back({player, type, point.x});
    }
    int32 Allowed = 42;
    int32 Price = 100;
    struct Call
    {
        int32 Player;
        int32 Type;
        float X;
    };
    std::vector<Call> Calls;
};

TEST_F(AIGroupTest, EnemyArtilleryBringsReconOrCounterFireAtMostOncePerInterval)
{
    Start();
    RecordingSupports supports;
    SetAISupports(&supports);
    GetGameVariables().AirSupportEvalInterval = 10;
    GetGameVariables().AirSupportInterval = 10;
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 enemyGun = Create("units/Gun.unit", 180.0f, 100.0f, 1);
    const int32 enemySoldier = Create("units/Rifleman.unit", 170.0f, 100.0f, 1);
    const int32 g = AddGroup({a});
    GetAIGroups().InitializeGroups();
    GWAIGroup& group = Group(g);
    World().GetPlayer(0).Money = 1000;

    // Only artillery counts, and only one not marked as a known enemy.
    group.HelpTypes = GWAIGroup::kHelpRecon;
    group.CallSupportOnEnemy(enemySoldier);
    EXPECT_TRUE(supports.Calls.empty());
    EXPECT_EQ(group.LastReconFrame, -10000);
    GetAIGroups().CallSupportOnEnemy(g, enemyGun);
    ASSERT_EQ(supports.Calls.size(), 1u);
    EXPECT_EQ(supports.Calls[0].Type, 42);
    EXPECT_EQ(supports.Calls[0].Player, 0);
    EXPECT_FLOAT_EQ(supports.Calls[0].X, 180.0f);
    EXPECT_EQ(group.LastReconFrame, 0);
    // The interval has not passed: no second flight.
    group.CallSupportOnEnemy(enemyGun);
    EXPECT_EQ(supports.Calls.size(), 1u);
    // Too dear: the stamp is taken all the same.
    group.LastReconFrame = -10000;
    World().GetPlayer(0).Money = 100;
    group.CallSupportOnEnemy(enemyGun);
    EXPECT_EQ(supports.Calls.size(), 1u);
    EXPECT_EQ(group.LastReconFrame, 0);

    // Counter-fire: stamped once per interval, whether or not a gun fires.
    group.HelpTypes = GWAIGroup::kHelpCounterFire;
    group.CallSupportOnEnemy(enemyGun);
    EXPECT_EQ(group.LastArtilleryFrame, 0);
    group.LastArtilleryFrame = -150;
    group.CallSupportOnEnemy(enemyGun);
    EXPECT_EQ(group.LastArtilleryFrame, -150);
    // A known enemy is not reported again.
    group.LastArtilleryFrame = -10000;
    group.Enemies.Resize(enemyGun + 1);
    for (int32 i = 0; i <= enemyGun; ++i)
        group.Enemies[i] = i == enemyGun;
    group.CallSupportOnEnemy(enemyGun);
    EXPECT_EQ(group.LastArtilleryFrame, -10000);
}

TEST_F(AIGroupTest, ASavedGroupWaitsOutTheIntervalOfItsLastSupportCall)
{
    // A group that called recon or counter-fire shortly before the save
    // calls no sooner after the load than the game never saved would.
    struct Case
    {
        const char* What;
        uint32 HelpTypes;
        int32 GWAIGroup::*Stamp;
    };
    const Case cases[] = {
        {"recon", GWAIGroup::kHelpRecon, &GWAIGroup::LastReconFrame},
        {"counter-fire", GWAIGroup::kHelpCounterFire, &GWAIGroup::LastArtilleryFrame},
    };
    Start();
    GetGameVariables().AirSupportEvalInterval = 10;
    GetGameVariables().AirSupportInterval = 10;
    World().GetPlayer(0).Money = 1000;
    const int32 a = Create("units/Rifleman.unit", 100.0f, 100.0f);
    const int32 enemyGun = Create("units/Gun.unit", 180.0f, 100.0f, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        RecordingSupports supports;
        SetAISupports(&supports);
        GetAIGroupSet().ClearGroups();
        const int32 g = AddGroup({a});
        GetAIGroups().InitializeGroups();
        Group(g).HelpTypes = c.HelpTypes;
        // Called 150 frames ago: 50 of the interval's 200 are left.
        Group(g).*c.Stamp = -150;

        SaveAndReloadGroups();
        GetAIGroups().AddUnitToGroup(g, a);
        GWAIGroup& loaded = Group(g);
        EXPECT_EQ(loaded.*c.Stamp, -150);
        loaded.CallSupportOnEnemy(enemyGun);
        EXPECT_TRUE(supports.Calls.empty());
        EXPECT_EQ(loaded.*c.Stamp, -150);
        SetAISupports(nullptr);
    }
}

} // namespace
