// Automatic targeting and reactions, the logic frame's unit step and the
// order command, and scripted scenarios that must replay bit for bit.

#include <cfloat>
#include <vector>

#include "OrdersTestSupport.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/AIGroupServices.h"

namespace
{
TEST(BestCandidate, TakesAboveNineTenthsOrSevenTenthsWhenNearer)
{
    struct Offer
    {
        float Score;
        float Distance;
        bool Taken;
    };
    // The first offer is always taken; then 0.9 of the best, or 0.7 of it
    // when nearer; a taken lower score becomes the new best.
    const Offer offers[] = {
        {10.0f, 100.0f, true}, {8.0f, 50.0f, true},  // 0.8 of 10 but nearer
        {7.3f, 60.0f, true},                          // above 0.9 of 8
        {5.0f, 10.0f, false},                         // below 0.7 of 7.3
        {5.2f, 70.0f, false},                         // above 0.7 but farther
        {5.2f, 20.0f, true},                          // above 0.7 and nearer
    };
    GBestCandidate best;
    for (const Offer& offer : offers)
        EXPECT_EQ(best.Offer(offer.Score, offer.Distance), offer.Taken) << offer.Score << " at " << offer.Distance;
    EXPECT_EQ(best.Score, 5.2f);
}

TEST_F(OrdersTest, ValidAutomaticTargetFilter)
{
    GWorld& world = WorldWithMap(256, 256);
    GUnit& self = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    world.GetPlayer(4).ControllerType = CONTROLLER_CIVILIAN;
    world.GetPlayer(2).Team = 3;
    world.GetPlayer(0).Team = 3;
    struct Case
    {
        const char* Name;
        std::function<void(GUnit&)> Change;
        int32 Player;
        bool Valid;
    };
    const std::vector<Case> cases = {
        {"an enemy in sight", [](GUnit&) {}, 1, true},
        {"dying", [](GUnit& u) { u.Dying = true; }, 1, false},
        {"abandoned", [](GUnit& u) { u.Abandoned = true; }, 1, false},
        {"hidden", [](GUnit& u) { u.Hidden = true; }, 1, false},
        {"invulnerable", [](GUnit& u) { u.Invulnerable = true; }, 1, false},
        {"a friend", [](GUnit&) {}, 0, false},
        {"an ally", [](GUnit&) {}, 2, false},
        {"a civilian player's", [](GUnit&) {}, 4, false},
        {"looks civilian", [](GUnit& u) { u.SeemsToBeCivilByPlayer[0] = true; }, 1, false},
        {"unseen and unheard", [](GUnit& u) { u.SeenByPlayer[0] = false; }, 1, false},
        {"heard though unseen",
         [this](GUnit& u) {
             GetGameVariables().HearDuration = 100;
             u.SeenByPlayer[0] = false;
             u.LastHeardFrame[0] = int32(Clock.Frame);
         },
         1, true},
        {"in smoke", [this](GUnit&) { Clock.SmokeFromX = 55.0f; }, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Clock.SmokeFromX = 1.0e9f;
        GUnit& other = Make("units/Squaddie.unit", 60.0f, 50.0f, c.Player);
        c.Change(other);
        EXPECT_EQ(self.IsValidAutoTarget(other), c.Valid);
        EXPECT_FALSE(self.IsValidAutoTarget(self));
        World().RemoveUnit(other.WorldIdx);
    }
    GUnit& mine = Make("units/Mine.unit", 60.0f, 50.0f, 1);
    EXPECT_FALSE(self.IsValidAutoTarget(mine));
}

TEST_F(OrdersTest, OneGrenadeNeedsThreeEnemiesInItsRadiusAndNoFriend)
{
    WorldWithMap(256, 256);
    GUnit& bomber = Make("units/Bomber.unit", 30.0f, 50.0f, 0);
    const GGunner& grenade = *bomber.GetGunners()[0];
    GUnit& target = Make("units/Squaddie.unit", 50.0f, 50.0f, 1);
    auto worth = [&]() {
        target.RefreshNearUnits(20.0f);
        return bomber.IsWorthAreaWeapon(target, grenade);
    };
    GUnit& second = Make("units/Squaddie.unit", 52.0f, 50.0f, 1);
    GUnit& third = Make("units/Squaddie.unit", 50.0f, 52.0f, 1);
    EXPECT_FALSE(worth()) << "two enemies";
    Make("units/Squaddie.unit", 48.0f, 50.0f, 1);
    EXPECT_TRUE(worth()) << "three enemies";
    // Outside the radius an enemy does not count.
    second.Pos.x = 60.0f;
    EXPECT_FALSE(worth());
    second.Pos.x = 52.0f;
    GUnit& friendly = Make("units/Squaddie.unit", 50.0f, 47.0f, 0);
    EXPECT_FALSE(worth()) << "a friend in the radius";
    friendly.Pos.z = 70.0f;
    EXPECT_TRUE(worth());
    (void)third;
}

TEST_F(OrdersTest, ScoringModesPickTheirTargets)
{
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    GUnit& nearSoldier = Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    GUnit& farTank = Make("units/Battle Tank.unit", 80.0f, 50.0f, 1);
    Make("units/Squaddie.unit", 200.0f, 50.0f, 1); // beyond the gun's range
    tank.RefreshNearUnits(300.0f);
    ASSERT_EQ(tank.NearUnits.GetCount(), 3);
    // Nearest first; every mode picks someone in range, never the one
    // beyond it.
    EXPECT_EQ(tank.ChooseGunnerTarget(0, 0, 0.0f, 40.0f), nearSoldier.WorldIdx);
    for (int32 mode = 1; mode <= 5; ++mode)
    {
        const int32 chosen = tank.ChooseGunnerTarget(mode, 0, 0.0f, 40.0f);
        EXPECT_TRUE(chosen == nearSoldier.WorldIdx || chosen == farTank.WorldIdx) << mode;
    }
    // A minimum range above the nearest leaves the far tank.
    EXPECT_EQ(tank.ChooseGunnerTarget(0, 0, 15.0f, 40.0f), farTank.WorldIdx);
    // Behaviour decides the mode: fanatics score weapon effect.
    tank.Behavior = UNIT_BEHAVIOR_FANATIC;
    EXPECT_EQ(tank.GetTargetingMode(), 1);
    tank.Behavior = UNIT_BEHAVIOR_FREEMOVE;
    World().GetPlayer(0).BehaviourLevel = 4;
    EXPECT_EQ(tank.GetTargetingMode(), 4);
}

// The tank's gun against a soldier near by (three shots kill him, and his
// rifle cannot hurt the tank) and a tank farther off (armour-piercing does
// half as much again to it, but it takes many shots): nearest, weapon
// effect and exchange pick the tank or the soldier by their own measure;
// mode 5 weighs the fastest kill by price and by how dangerous each is.
TEST_F(OrdersTest, EachScoringModeWeighsByItsOwnMeasure)
{
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    GUnit& soldier = Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    GUnit& farTank = Make("units/Battle Tank.unit", 80.0f, 50.0f, 1);
    tank.RefreshNearUnits(300.0f);
    ASSERT_EQ(tank.NearUnits[0], soldier.WorldIdx);
    const struct
    {
        int32 Mode;
        float SoldierDanger, TankDanger;
        const GUnit* Chosen;
    } cases[] = {
        {0, 0.0f, 0.0f, &soldier}, // nearest
        {1, 0.0f, 0.0f, &farTank}, // weapon factor 1.5 against 1
        {2, 0.0f, 0.0f, &farTank}, // the soldier cannot hurt the tank back
        {3, 0.0f, 0.0f, &soldier}, // the soldier dies fastest
        {4, 0.0f, 0.0f, &soldier},
        {5, 1.0f, 1.0f, &farTank}, // ten times the price
        {5, 1.0f, 0.1f, &soldier}, // but hardly dangerous
    };
    for (const auto& c : cases)
    {
        soldier.DangerFactors[0] = c.SoldierDanger;
        farTank.DangerFactors[0] = c.TankDanger;
        EXPECT_EQ(tank.ChooseGunnerTarget(c.Mode, 0, 0.0f, 40.0f), c.Chosen->WorldIdx)
            << "mode " << c.Mode << " dangers " << c.SoldierDanger << ", " << c.TankDanger;
    }
}

// A gunner that must hit from where it stands asks a line of fire only of
// candidates its scoring could take: two enemies beyond the gun's 40 m
// change no mode's choice and are not asked about (in mode 0 a candidate no
// nearer than the best one is not asked either).
TEST_F(OrdersTest, CandidatesTheScoringWouldRefuseAreNotAskedForALineOfFire)
{
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 50.0f, 50.0f, 0);
    Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    Make("units/Battle Tank.unit", 80.0f, 50.0f, 1);
    Make("units/Squaddie.unit", 110.0f, 50.0f, 1);
    Make("units/Battle Tank.unit", 140.0f, 50.0f, 1);
    tank.Behavior = UNIT_BEHAVIOR_HOLDMOVE;
    for (const float minRange : {0.0f, 15.0f})
        for (int32 mode = 0; mode <= 5; ++mode)
        {
            // The two within range alone, then all four.
            tank.RefreshNearUnits(45.0f);
            ASSERT_EQ(tank.NearUnits.GetCount(), 2);
            Logic->SightQuestions = 0;
            const int32 inRange = tank.ChooseGunnerTarget(mode, 0, minRange, 40.0f);
            const int32 askedInRange = Logic->SightQuestions;
            tank.RefreshNearUnits(300.0f);
            ASSERT_EQ(tank.NearUnits.GetCount(), 4);
            Logic->SightQuestions = 0;
            EXPECT_EQ(tank.ChooseGunnerTarget(mode, 0, minRange, 40.0f), inRange) << "mode " << mode;
            EXPECT_EQ(Logic->SightQuestions, askedInRange) << "mode " << mode << " min " << minRange;
            EXPECT_GT(askedInRange, 0);
            if (mode == 0 && minRange == 0.0f)
            {
                EXPECT_EQ(askedInRange, 1) << "the far tank is no nearer than the soldier";
            }
        }
}

TEST_F(OrdersTest, UnseenProneRiflemanStaysSilentUnlessOrdered)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE(variant == 0 ? "standing" : variant == 1 ? "prone, unseen" : "prone, ordered");
        FreshWorld();
        GUnit& rifleman = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        GUnit& enemy = Make("units/Squaddie.unit", 65.0f, 50.0f, 1);
        if (variant > 0)
        {
            rifleman.UnitStateProperties.ActiveState = UNITSTATE_LAY;
            rifleman.SeenByPlayer[1] = false;
        }
        if (variant == 2)
            Give(rifleman, UnitOrder(TARGET_TASK_ATTACK, enemy));
        rifleman.RefreshNearUnits(40.0f);
        rifleman.CalcAI = true;
        rifleman.RefreshGunnerTargets();
        const GTarget* shot = rifleman.GetGunners()[0]->ShotTarget;
        if (variant == 1)
            EXPECT_EQ(shot, nullptr);
        else
        {
            ASSERT_NE(shot, nullptr);
            EXPECT_EQ(shot->UnitIdx, enemy.WorldIdx);
        }
    }
}

TEST_F(OrdersTest, StandingInSmokeStopsEveryGunner)
{
    WorldWithMap(256, 256);
    GUnit& rifleman = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& enemy = Make("units/Squaddie.unit", 65.0f, 50.0f, 1);
    Attack(rifleman, enemy);
    rifleman.IsInSmoke = true;
    rifleman.CalcAI = true;
    rifleman.RefreshGunnerTargets();
    EXPECT_EQ(rifleman.GetGunners()[0]->ShotTarget, nullptr);
}

TEST_F(OrdersTest, AMoveClosesTheSearchAndAnAttackMoveOpensIt)
{
    for (GTargetTask task : {TARGET_TASK_MOVE, TARGET_TASK_ATTACK_MOVE})
    {
        SCOPED_TRACE(task);
        FreshWorld();
        GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
        squaddie.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        GUnit& enemy = Make("units/Squaddie.unit", 70.0f, 50.0f, 1);
        Give(squaddie, PointOrder(task, 200.0f, 200.0f));
        for (int i = 0; i < 20; ++i)
            Frame();
        ASSERT_NE(squaddie.CurrentTarget, nullptr);
        if (task == TARGET_TASK_MOVE)
            EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_MOVE);
        else
        {
            EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_ATTACK);
            EXPECT_EQ(squaddie.CurrentTarget->UnitIdx, enemy.WorldIdx);
        }
    }
}

// The unit answers an attacker it cannot see by moving towards it, for 100
// frames after the hit; an attacker that has left the world is not read.
TEST_F(OrdersTest, AnsweringFireLastsOneHundredFramesAndNeedsALiveAttacker)
{
    struct Case
    {
        const char* Name;
        int32 FramesAgo;
        bool AttackerGone;
        bool Moves;
    };
    const Case cases[] = {
        {"99 frames ago", 99, false, true},
        {"100 frames ago", 100, false, false},
        {"attacker gone", 10, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FreshWorld();
        GUnit& squaddie = Make("units/Squaddie.unit", 100.0f, 100.0f, 0);
        squaddie.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        GUnit& attacker = Make("units/Squaddie.unit", 180.0f, 100.0f, 1);
        attacker.SeenByPlayer[0] = false;
        squaddie.LastAttackerUnitIdx = attacker.WorldIdx;
        squaddie.LastAttackedFrameForAI = int32(Clock.Frame) - c.FramesAgo;
        if (c.AttackerGone)
            World().RemoveUnit(attacker.WorldIdx);
        squaddie.RefreshNearUnits(40.0f);
        squaddie.SearchTarget(2);
        if (c.Moves)
        {
            ASSERT_NE(squaddie.CurrentTarget, nullptr);
            EXPECT_EQ(squaddie.CurrentTarget->Task, TARGET_TASK_ATTACK_MOVE);
            EXPECT_GT(squaddie.CurrentTarget->Point.x, 100.0f);
        }
        else
            EXPECT_EQ(squaddie.CurrentTarget, nullptr);
    }
}

// The member's AI group as its own choices read it: whether it hunts, how
// far from its base, and its tactic factor.
struct FakeHuntingGroup : GAIGroupsWithoutAI
{
    bool Hunts = true;
    HuntRules Rules;
    float TacticFactor = 1.0f;
    float GetTacticFactor(int32 group) override { return group == 0 ? TacticFactor : 1.0f; }
    bool GetHuntRules(int32 group, HuntRules& rules) override
    {
        rules = Rules;
        return group == 0 && Hunts;
    }
};

class GroupHuntTest : public OrdersTest
{
protected:
    // A soldier whose rifle never picks infantry on its own: its search
    // finds nothing, the hunt still takes the rifle.
    void Started() override
    {
        OrdersTest::Started();
        GPUnit& hunter = Walker("units/Hunter.unit", UNITTYPE_RANGER, false);
        GPGunner& rifle = AddGunner(hunter, WEAPONTYPE_BULLET, 10.0f, 30.0f);
        rifle.InfiniteAmmo = true;
        rifle.NoAutoAttackInfantry = true;
    }
    void TearDown() override
    {
        SetAIGroups(nullptr);
        OrdersTest::TearDown();
    }
    // A computer soldier of group 0 at (100, 100) and heard, unseen enemies
    // at the given distances east of it (rifle range 30, sight 40).
    GUnit& Hunter(std::initializer_list<float> enemies)
    {
        FreshWorld();
        SetAIGroups(&Group);
        GetGameVariables().HearDuration = 100;
        GUnit& hunter = Make("units/Hunter.unit", 100.0f, 100.0f, 0);
        hunter.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        hunter.AIGroup = 0;
        for (float distance : enemies)
        {
            GUnit& enemy = Make("units/Squaddie.unit", 100.0f + distance, 100.0f, 1);
            enemy.SeenByPlayer[0] = false;
            enemy.LastHeardFrame[0] = int32(Clock.Frame);
        }
        hunter.RefreshNearUnits(100.0f);
        return hunter;
    }
    FakeHuntingGroup Group;
};

TEST_F(GroupHuntTest, AComputerUnitWithNothingInReachHuntsWhatItsSideHears)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<float> Enemies;
        bool Hunts;
        float MaxDefenseRange;
        int32 Controller;
        float GoalX; // 0: no order
    };
    // The hunt reaches sight x AI range factor: 80.
    const Case cases[] = {
        {"the nearer of two heard enemies", {55.0f, 50.0f}, true, FLT_MAX, CONTROLLER_COMPUTER, 150.0f},
        {"its stop for a shot lies within the defence range", {50.0f}, true, 21.0f, CONTROLLER_COMPUTER, 150.0f},
        {"its stop for a shot lies beyond the defence range", {50.0f}, true, 19.0f, CONTROLLER_COMPUTER, 0.0f},
        {"beyond its reach", {85.0f}, true, FLT_MAX, CONTROLLER_COMPUTER, 0.0f},
        {"a group that does not hunt", {50.0f}, false, FLT_MAX, CONTROLLER_COMPUTER, 0.0f},
        {"a human player's unit", {50.0f}, true, FLT_MAX, CONTROLLER_HUMAN, 0.0f},
    };
    for (const Case& c : cases)
    {
        GetGameVariables().AIRangeFactor = 2.0f;
        SCOPED_TRACE(c.Name);
        Group.Hunts = c.Hunts;
        Group.Rules.MaxDefenseRange = c.MaxDefenseRange;
        Group.Rules.StartPos = GPoint2(100.0f, 100.0f);
        GUnit& hunter = Hunter(c.Enemies);
        World().GetPlayer(0).ControllerType = c.Controller;
        hunter.SearchTarget(2);
        if (c.GoalX == 0.0f)
        {
            EXPECT_EQ(hunter.CurrentTarget, nullptr);
            continue;
        }
        ASSERT_NE(hunter.CurrentTarget, nullptr);
        EXPECT_EQ(hunter.CurrentTarget->Task, TARGET_TASK_ATTACK_MOVE);
        EXPECT_FLOAT_EQ(hunter.CurrentTarget->Point.x, c.GoalX);
    }
}

// Advancing on an unseen attacker goes the invisible-attacker distance (15)
// times the tactic factor of the unit's group.
TEST_F(GroupHuntTest, AdvancingOnAnUnseenAttackerScalesByTheGroupsTacticFactor)
{
    for (float factor : {1.0f, 2.0f})
    {
        SCOPED_TRACE(factor);
        Group.Hunts = false;
        Group.TacticFactor = factor;
        GUnit& soldier = Hunter({});
        GUnit& attacker = Make("units/Squaddie.unit", 180.0f, 100.0f, 1);
        attacker.SeenByPlayer[0] = false;
        soldier.LastAttackerUnitIdx = attacker.WorldIdx;
        soldier.LastAttackedFrameForAI = int32(Clock.Frame) - 10;
        soldier.RefreshNearUnits(40.0f);
        soldier.SearchTarget(2);
        ASSERT_NE(soldier.CurrentTarget, nullptr);
        EXPECT_EQ(soldier.CurrentTarget->Task, TARGET_TASK_ATTACK_MOVE);
        EXPECT_NEAR(soldier.CurrentTarget->Point.x, 100.0f + 15.0f * factor, 0.01f);
    }
}

TEST_F(OrdersTest, LonelyGuardReturnsBeyondItsDistanceOrTwiceItWhileAttacking)
{
    struct Case
    {
        float Distance;
        bool Attacking;
        bool Returns;
    };
    const Case cases[] = {{9.0f, false, false}, {15.0f, false, true}, {15.0f, true, false}, {25.0f, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Distance << (c.Attacking ? " attacking" : " idle"));
        FreshWorld();
        GUnit& guard = Make("units/Squaddie.unit", 100.0f + c.Distance, 100.0f, 0);
        guard.Behavior = UNIT_BEHAVIOR_GUARD;
        guard.IsGuardPosLeft = true;
        guard.GuardPos = GPoint2(100.0f, 100.0f);
        if (c.Attacking)
        {
            GUnit& enemy = Make("units/Squaddie.unit", 200.0f, 200.0f, 1);
            enemy.SeenByPlayer[0] = false;
            guard.CurrentTarget = UnitOrder(TARGET_TASK_ATTACK, enemy);
        }
        guard.RefreshAI();
        if (c.Returns)
        {
            ASSERT_NE(guard.PrimaryTarget, nullptr);
            EXPECT_EQ(guard.PrimaryTarget->Task, TARGET_TASK_MOVE);
            EXPECT_EQ(guard.PrimaryTarget->Point.x, 100.0f);
            EXPECT_FALSE(guard.IsGuardPosLeft);
        }
        else
        {
            EXPECT_EQ(guard.PrimaryTarget, nullptr);
            EXPECT_TRUE(guard.IsGuardPosLeft);
        }
    }
}

TEST_F(OrdersTest, PlayerWhoseUnitsDoNotActNeverReacts)
{
    WorldWithMap(256, 256);
    World().GetPlayer(0).ControllerType = CONTROLLER_NONE;
    GUnit& squaddie = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    Make("units/Squaddie.unit", 60.0f, 50.0f, 1);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(squaddie.CurrentTarget, nullptr);
    EXPECT_EQ(squaddie.GetGunners()[0]->ShotTarget, nullptr);
}

// --- The game logic --------------------------------------------------------------------

TEST_F(OrdersTest, LogicFrameRefreshesUnitsAndTheOrderCommandReachesTheSelection)
{
    WorldWithMap(256, 256);
    GUnit& chosen = Make("units/Squaddie.unit", 50.0f, 50.0f, 0);
    GUnit& other = Make("units/Squaddie.unit", 60.0f, 50.0f, 0);
    GUnit& stored = Make("units/Squaddie.unit", 70.0f, 50.0f, 0);
    stored.OwnerUnitIdx = other.WorldIdx;
    chosen.SyncedSelection = 1u;
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    logic.CmdOrderPoint(TARGET_TASK_MOVE, 120.0f, 60.0f, false);
    logic.RefreshNetwork();
    ASSERT_NE(chosen.PrimaryTarget, nullptr);
    EXPECT_EQ(chosen.PrimaryTarget->Task, TARGET_TASK_MOVE);
    EXPECT_TRUE(chosen.PrimaryTarget->MouseTarget);
    EXPECT_EQ(chosen.PrimaryTarget->Point.x, 120.0f);
    EXPECT_EQ(other.PrimaryTarget, nullptr);

    const int32 frame = logic.GetFrame();
    logic.RefreshLogic();
    EXPECT_EQ(chosen.LastRefreshFrame, frame);
    EXPECT_EQ(other.LastRefreshFrame, frame);
    EXPECT_EQ(stored.LastRefreshFrame, -1) << "stored units are their container's";
    // One unit moves alone: no movement group is made.
    EXPECT_EQ(chosen.MovementGroup, -1);
    EXPECT_EQ(logic.GetMovementGroupCount(), 0);
}

// --- Scenarios ----------------------------------------------------------------------------

// The scripted scenarios: each sets up its units and gives its first
// orders, and may give more at given frames; the world's state hash is
// recorded every frame.
class ScenarioTest : public OrdersTest
{
protected:
    using Script = std::function<void(int frame)>;

    void Started() override
    {
        OrdersTest::Started();
        // A truck that carries four soldiers.
        auto& truck = Prototypes.Add<GPVehicleUnit>("units/Troop Truck.unit", 400.0f, ARMORTYPE_SOFT_VEHICLE,
                                                    UNITTYPE_APC);
        truck.UnitSize = 3.0f;
        truck.UnitLength = 4.0f;
        truck.UnitWidth = 2.0f;
        truck.Sight = 40.0f;
        truck.StorageCapacity = 4;
        truck.StorageType = STORAGETYPE_INFANTRY;
        AddTankTracks(truck);
    }

    // Runs a scenario from a fresh world and frame. With saveAt, the units
    // are saved after that many frames and loaded into a fresh world (the
    // generator's seed and the game logic's fire warning handed over as the
    // game's other chunks do), and the run goes on there.
    std::vector<uint64> Run(const std::function<void()>& setUp, int frames, const Script& script = {},
                            int saveAt = -1)
    {
        // Units stamp the frame into their records: every run starts at
        // the same one, on open ground again.
        Clock.Frame = 1000;
        Routes.Blocks.Reset(256, 256);
        FreshWorld();
        setUp();
        std::vector<uint64> hashes;
        for (int i = 0; i < frames; ++i)
        {
            if (i == saveAt)
                SaveAndLoad();
            if (script)
                script(i);
            Frame();
            hashes.push_back(WorldStateHash(World(), i % 10 == 0));
        }
        return hashes;
    }
    void SaveAndLoad()
    {
        GStreamBuffer saved;
        World().SaveUnits(saved);
        const int32 seed = World().GetRandomSeed();
        const uint32 warning = Logic->LastWarning;
        const uint64 before = WorldStateHash(World());
        GWorld& world = FreshWorld();
        Logic->LastWarning = warning;
        world.SetRandomSeed(seed);
        saved.Seek(0, 0);
        EXPECT_EQ(world.LoadUnits(saved).GetCount(), 0);
        EXPECT_EQ(saved.GetBytesLeft(), 0u);
        EXPECT_EQ(WorldStateHash(world), before);
    }
    void ExpectReplays(const std::function<void()>& setUp, int frames, const Script& script = {})
    {
        const std::vector<uint64> first = Run(setUp, frames, script);
        const std::vector<uint64> second = Run(setUp, frames, script);
        ASSERT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(first[i], second[i]) << "frame " << i;
    }

    // --- The scenarios ----
    void SquadAcrossTheValley()
    {
        for (int i = 0; i < 5; ++i)
            Give(Make("units/Squaddie.unit", 20.0f + 2.0f * float(i), 30.0f, 0),
                 PointOrder(TARGET_TASK_MOVE, 200.0f, 180.0f + 2.0f * float(i)));
        Routes.AddBox(100.0f, 80.0f, 120.0f, 140.0f);
    }
    void TwoTanksMeetASquad()
    {
        for (int i = 0; i < 2; ++i)
        {
            GUnit& tank = Make("units/Battle Tank.unit", 30.0f, 40.0f + 12.0f * float(i), 0);
            tank.Behavior = UNIT_BEHAVIOR_FREEMOVE;
            Give(tank, PointOrder(TARGET_TASK_ATTACK_MOVE, 200.0f, 50.0f));
        }
        for (int i = 0; i < 4; ++i)
        {
            GUnit& soldier = Make("units/Squaddie.unit", 120.0f, 40.0f + 5.0f * float(i), 1);
            soldier.Behavior = UNIT_BEHAVIOR_HOLDMOVE;
        }
    }
    void Patrol()
    {
        GUnit& walker = Make("units/Squaddie.unit", 40.0f, 40.0f, 0);
        walker.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        Give(walker, PointOrder(TARGET_TASK_PATROL, 150.0f, 60.0f));
        Make("units/Squaddie.unit", 140.0f, 70.0f, 1);
    }
    // The truck (unit 0) drives three soldiers (1 to 3) to a point and
    // lets them out there; the queued order to unload is taken on arrival.
    // It has no crew of its own, so it has no passengers-only unload.
    void TruckUnloads()
    {
        GUnit& truck = Make("units/Troop Truck.unit", 30.0f, 30.0f, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(truck.StoreUnit(Make("units/Squaddie.unit", 30.0f, 30.0f, 0).WorldIdx));
        Give(truck, PointOrder(TARGET_TASK_MOVE, 110.0f, 90.0f));
        Give(truck, new GTarget(TARGET_TASK_UNLOAD_ALL), true);
    }
    // Orders given during the squad's crossing: the first soldier is
    // sent elsewhere at frame 60 and the last two are told to stop at 150.
    void SquadReordered(int frame)
    {
        if (frame == 60)
            Give(*World().GetUnit(0), PointOrder(TARGET_TASK_MOVE, 60.0f, 200.0f));
        if (frame == 150)
            for (int32 i : {3, 4})
                Give(*World().GetUnit(i), new GTarget(TARGET_TASK_STOP));
    }
};

TEST_F(ScenarioTest, SquadAcrossTheValleyReplays)
{
    ExpectReplays([this] { SquadAcrossTheValley(); }, 300);
}

TEST_F(ScenarioTest, TwoTanksMeetAnEnemySquadAndReplay)
{
    ExpectReplays([this] { TwoTanksMeetASquad(); }, 300);
    // The meeting was a fight: both tanks attacked the squad on their own
    // and opened fire.
    for (int32 i = 0; i < 2; ++i)
    {
        const GUnit& tank = *World().GetUnit(i);
        ASSERT_NE(tank.CurrentTarget, nullptr);
        EXPECT_EQ(tank.CurrentTarget->Task, TARGET_TASK_ATTACK);
        EXPECT_EQ(World().GetUnit(tank.CurrentTarget->UnitIdx)->Player, 1);
    }
    EXPECT_GT(Logic->ShotEffects, 0);
}

TEST_F(ScenarioTest, PatrolReplays)
{
    ExpectReplays([this] { Patrol(); }, 300);
    // The patrol walked towards the enemy and took it on.
    const GUnit& walker = *World().GetUnit(0);
    EXPECT_GT(walker.Pos.x, 60.0f);
}

TEST_F(ScenarioTest, TruckUnloadingReplays)
{
    ExpectReplays([this] { TruckUnloads(); }, 400);
    // The truck arrived and let its soldiers out.
    const GUnit& truck = *World().GetUnit(0);
    EXPECT_NEAR(truck.Pos.x, 110.0f, 3.0f);
    EXPECT_NEAR(truck.Pos.z, 90.0f, 3.0f);
    for (int32 i = 1; i <= 3; ++i)
    {
        const GUnit& soldier = *World().GetUnit(i);
        EXPECT_EQ(soldier.OwnerUnitIdx, -1) << i;
        EXPECT_FALSE(soldier.Hidden) << i;
    }
}

// Each scenario saved in the middle (after 200 frames, orders, shots and
// passengers under way) and loaded into a fresh world goes on as the run
// that was never saved, frame by frame.
TEST_F(ScenarioTest, ScenariosSavedAndLoadedGoOnAsTheUninterruptedRun)
{
    struct Case
    {
        const char* Name;
        std::function<void()> SetUp;
        Script During;
        int SaveAt;
    };
    const Case cases[] = {
        {"squad across the valley, reordered", [this] { SquadAcrossTheValley(); },
         [this](int frame) { SquadReordered(frame); }, 200},
        {"two tanks meet a squad", [this] { TwoTanksMeetASquad(); }, {}, 200},
        {"patrol", [this] { Patrol(); }, {}, 200},
        {"truck unloading, saved on the way", [this] { TruckUnloads(); }, {}, 100},
        {"truck unloading, saved after", [this] { TruckUnloads(); }, {}, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::vector<uint64> uninterrupted = Run(c.SetUp, 400, c.During);
        const std::vector<uint64> resumed = Run(c.SetUp, 400, c.During, c.SaveAt);
        ASSERT_EQ(uninterrupted.size(), resumed.size());
        for (size_t i = 0; i < resumed.size(); ++i)
            ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
        EXPECT_NE(uninterrupted.front(), uninterrupted.back());
    }
}
} // namespace
