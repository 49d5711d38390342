// Two machines of a network game on the authored scenario (and on the
// skirmish map with a computer player): the second plays the first one's
// recorded frames. One field of one saved record broken on the second
// machine alone - a gunner's aim, a driver's route, an AI group's memory, a
// script variable, a player's tally, a TV entry, a felled tree, a computer
// player's memory, a skirmish rule's state, ... - is seen at the next frame
// whose checksum covers the whole saved state, before it has moved a unit;
// a camera and a music of its own are no difference, and without a broken
// field the two never part.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/ai/SkirmishAI.h"
#include "game/units/unit/PGunner.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/Mutators.h"
#include "game/logic/frame/RunningGame.h"
#include "game/logic/frame/TVPool.h"
#include "game/mission/Mission.h"
#include "game/network/LocalFrameExchange.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/world/base/GameVariables.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int32 kDigestFrames = 2 * GGameLogic::kSharedDigestInterval;
// Just after a frame whose checksum covered the saved state: the longest
// wait for the next one.
constexpr int32 kBreakAt = 5 * kDigestFrames + 2;
constexpr int32 kFrames = kBreakAt + 2 * kDigestFrames;
constexpr int32 kLatency = 1;

using GBreak = std::function<bool(GWorld&, GGameLogic&, GMission&)>;

struct GDigestRun
{
    std::map<int32, std::vector<uint8>> Sent;
    int32 FirstMismatch = -1;
    uint64 SavedDigest = 0;
    uint64 SharedDigest = 0;
};

class SharedDigestLockStepTest : public AuthoredMapTest
{
protected:
    void TearDown() override
    {
        RemoveAIGroups();
        SetAISupports(nullptr);
        AuthoredMapTest::TearDown();
    }
    // The first machine (peer: null) or the second, fed the first one's
    // frames; broken before logic frame breakAt. skirmish: the skirmish map
    // with a computer player in slot 2 and the rules of a skirmish set-up.
    void Play(GDigestRun& out, const std::map<int32, std::vector<uint8>>* peer, const GBreak& broken = {},
              int32 breakAt = kBreakAt, bool skirmish = false)
    {
        Renew();
        InstallAIGroups();
        const GRunningGameServices services;
        ASSERT_TRUE(LoadFromData(skirmish ? MapContent::kSkirmishMap : MapContent::kScenarioMaps[0])) << Log();
        GWorld& world = World();
        world.SetLocalPlayer(0);
        GLocalFrameExchange exchange(0);
        if (peer == nullptr)
            exchange.AddScriptedPeer(1);
        else
        {
            exchange.AddRecordedPeer(1);
            for (const auto& [n, frame] : *peer)
                exchange.SetPeerFrame(1, n, frame);
        }
        exchange.SetLatency(kLatency);
        if (skirmish)
        {
            exchange.AddComputerSlot(2);
            exchange.SetGameSetup(SkirmishSetup());
        }
        GGameLogicSteps steps(world);
        GGameLogic logic(world, &exchange, &steps, nullptr);
        GMission mission(world, logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission.LoadScript(message)) << message;
        for (int32 frame = 0; frame < kFrames; ++frame)
        {
            if (frame == breakAt && broken)
            {
                ASSERT_TRUE(broken(world, logic, mission)) << "nothing to break";
            }
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        }
        out.Sent = exchange.GetSentFrames();
        out.FirstMismatch = logic.GetFirstMismatchFrame();
        out.SavedDigest = logic.DigestSavedState();
        out.SharedDigest = logic.DigestSharedState();
    }

    // A gun that is raised and lowered (a tank's).
    static GGunner* FirstElevatingGunner(GWorld& world)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            for (GGunner* gunner : world.UnitHeap[i]->GetGunners())
                if (gunner->GetOwnPrototype()->VerticalRotation != nullptr)
                    return gunner;
        return nullptr;
    }
    static GDriver* FirstDriver(GWorld& world)
    {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (GDriver* driver = world.UnitHeap[i]->GetActiveDriver())
                return driver;
        return nullptr;
    }
    static GWAIGroup* FirstGroup()
    {
        GHeap<GWAIGroup>& groups = GetAIGroupSet().Groups;
        const int32 g = groups.FindNextUsed(-1);
        return g >= 0 ? &groups[g] : nullptr;
    }
    static float Ulp(float value) { return std::nextafter(value, 1e30f); }
    // Two humans on teams 1 and 2 and a computer player on team 2, the
    // support rules and a countdown.
    static GMultiplayerSetup SkirmishSetup()
    {
        GGameVariables::Load();
        GMultiplayerSetup setup;
        setup.Seed = 5;
        const GGameVariables& variables = GetGameVariables();
        for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
        {
            setup.Rules[k].Param1 = variables.MutatorDefaults[k].Param1;
            setup.Rules[k].Param2 = variables.MutatorDefaults[k].Param2;
        }
        for (GMutatorType k : {MUTATOR_RF_TCS, MUTATOR_RF_HELIDROP, MUTATOR_RF_LZ, MUTATOR_RF_AIRCRAFT,
                               MUTATOR_RF_STRIKE, MUTATOR_COUNTDOWN})
            setup.Rules[k].On = 1;
        for (int32 slot = 0; slot < 3; ++slot)
        {
            setup.Slots[slot].Colour = slot;
            setup.Slots[slot].Side = slot % 2;
            setup.Slots[slot].Team = slot == 0 ? 1 : 2;
        }
        return setup;
    }
    template <typename Rule> static Rule* FindRule(GGameLogic& logic)
    {
        for (GMutator* mutator : logic.Mutators)
            if (auto* rule = dynamic_cast<Rule*>(mutator))
                return rule;
        return nullptr;
    }
};

struct GBrokenField
{
    const char* Record;
    GBreak Break;
    // A field the next frame sets again (a gun's elevation follows its
    // stand angle) is broken where the frame that digests it begins.
    int32 At = kBreakAt;
};
// The logic frame that begins the first network frame after kBreakAt
// whose checksum covers the saved state.
constexpr int32 kDigestBegins = 2 * (kBreakAt / kDigestFrames + 1) * GGameLogic::kSharedDigestInterval - 2;
} // namespace

TEST_F(SharedDigestLockStepTest, OneBrokenFieldOfAnySavedRecordIsSeenAtTheNextDigestFrame)
{
    const auto units = UseAuthoredUnits();
    GDigestRun first;
    ASSERT_NO_FATAL_FAILURE(Play(first, nullptr));
    ASSERT_GE(first.Sent.size(), size_t(kFrames / 2 - 1));
    GDigestRun alike;
    ASSERT_NO_FATAL_FAILURE(Play(alike, &first.Sent));
    EXPECT_EQ(alike.FirstMismatch, -1);
    EXPECT_EQ(alike.SharedDigest, first.SharedDigest);

    const GBrokenField cases[] = {
        {"a gunner's vertical aim",
         [](GWorld& world, GGameLogic&, GMission&)
         {
             GGunner* gunner = FirstElevatingGunner(world);
             if (gunner != nullptr)
                 gunner->Vertical_TurretDir = Ulp(gunner->Vertical_TurretDir);
             return gunner != nullptr;
         },
         kDigestBegins},
        {"a driver's route target",
         [](GWorld& world, GGameLogic&, GMission&)
         {
             GDriver* driver = FirstDriver(world);
             if (driver != nullptr)
                 driver->GlobalRouteTargetPoint.x = Ulp(driver->GlobalRouteTargetPoint.x);
             return driver != nullptr;
         }},
        {"an AI group's start point",
         [](GWorld&, GGameLogic&, GMission&)
         {
             GWAIGroup* group = FirstGroup();
             if (group != nullptr)
                 group->StartPos.x = Ulp(group->StartPos.x);
             return group != nullptr;
         }},
        {"a script timer",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             std::vector<Script::cTimer>& timers = logic.GetScript().Timers;
             if (timers.empty())
                 return false;
             timers.back().Period += 1;
             return true;
         }},
        {"a script variable",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             // The scenario's script keeps none: one appears on one machine.
             Script::cVariable variable;
             variable.Name = "stray";
             logic.GetScript().Variables.push_back(variable);
             return true;
         }},
        {"a player's tally",
         [](GWorld& world, GGameLogic&, GMission&)
         {
             world.GetPlayer(1).InfantryKilled += 1;
             return true;
         }},
        {"the civilians killed",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             logic.CiviliansKilled += 1;
             return true;
         }},
        {"a delivery countdown",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             logic.DeliveryCountdown[1] += 1;
             return true;
         },
         // An idle countdown is set back to zero every frame.
         kDigestBegins},
        {"a smoke cloud",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             logic.Smokes.Add({10.0f, 20.0f, 3.0f, 4.0f});
             return true;
         }},
        {"a TV entry",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             GTVPool entry;
             entry.Kind = kTVClose;
             logic.TVPool.Add(entry);
             return true;
         },
         // A closing entry with nothing to close goes in the TV step.
         kDigestBegins},
        {"a felled tree",
         [](GWorld& world, GGameLogic& logic, GMission&)
         {
             // The scenario places no doodads: a tree that a unit crushed
             // on this machine alone.
             GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
             const int32 tree = doodads.Add();
             doodads[tree].HeapIndex = tree;
             doodads[tree].Pos = GPoint2(40.0f, 40.0f);
             doodads[tree].Properties.Obstacle = OBSTACLE_HEAVY;
             doodads[tree].Properties.Demolish = DEMOLISH_POST;
             doodads[tree].Properties.Animation = ANIMATION_TREE;
             logic.KnockDownDoodad(tree, 41.0f, 0.0f, 40.0f);
             return doodads[tree].DemolitionValue != 0;
         }},
        {"an objective's status",
         [](GWorld& world, GGameLogic&, GMission&)
         {
             for (int32 o = world.Objectives.FindNextUsed(-1); o >= 0; o = world.Objectives.FindNextUsed(o))
                 if (world.Objectives[o].Type != 3 && world.Objectives[o].Type != 4)
                 {
                     world.Objectives[o].Status = world.Objectives[o].Status == 1 ? 0 : 1;
                     return true;
                 }
             return false;
         }},
        {"a script's shield cheat",
         [](GWorld&, GGameLogic&, GMission& mission)
         {
             mission.Shield[3] = 1;
             return true;
         }},
    };
    for (const GBrokenField& c : cases)
    {
        SCOPED_TRACE(c.Record);
        GDigestRun second;
        ASSERT_NO_FATAL_FAILURE(Play(second, &first.Sent, c.Break, c.At));
        // The frame begun after the break whose checksum covers the saved
        // state, seen when it is applied.
        const int32 begun = c.At / 2 + 1;
        const int32 due = (begun + GGameLogic::kSharedDigestInterval - 1) / GGameLogic::kSharedDigestInterval *
                          GGameLogic::kSharedDigestInterval;
        EXPECT_EQ(second.FirstMismatch, due);
        // Within a second of game time (a logic frame is two steps).
        const int64 waited = int64(2 * (due + kLatency) - c.At) * 2 * GGameLogic::kStepMicroseconds;
        EXPECT_LE(waited, 1000000);
        EXPECT_NE(second.SharedDigest, first.SharedDigest);
    }
}

TEST_F(SharedDigestLockStepTest, TheCameraAndTheMusicAreEachMachinesOwn)
{
    const auto units = UseAuthoredUnits();
    GDigestRun first;
    ASSERT_NO_FATAL_FAILURE(Play(first, nullptr));
    GDigestRun second;
    ASSERT_NO_FATAL_FAILURE(Play(second, &first.Sent,
                                 [](GWorld& world, GGameLogic&, GMission& mission)
                                 {
                                     world.GetCamera().Position.x += 10.0f;
                                     world.GetCamera().Yaw += 0.5f;
                                     mission.MusicMood = mission.MusicMood == 2 ? 1 : 2;
                                     return true;
                                 }));
    EXPECT_EQ(second.FirstMismatch, -1);
    EXPECT_EQ(second.SharedDigest, first.SharedDigest);
    EXPECT_NE(second.SavedDigest, first.SavedDigest);
}

// A skirmish's own saved state ("MUTA"): the computer players' memory and
// the rules' running state, broken on the second machine alone, is seen at
// the next digest frame as any other record.
TEST_F(SharedDigestLockStepTest, ABrokenComputerPlayerOrRuleOfASkirmishIsSeenAtTheNextDigestFrame)
{
    const auto units = UseAuthoredUnits();
    GDigestRun first;
    ASSERT_NO_FATAL_FAILURE(Play(first, nullptr, {}, kBreakAt, true));
    GDigestRun alike;
    ASSERT_NO_FATAL_FAILURE(Play(alike, &first.Sent, {}, kBreakAt, true));
    EXPECT_EQ(alike.FirstMismatch, -1);
    EXPECT_EQ(alike.SharedDigest, first.SharedDigest);

    const GBrokenField cases[] = {
        {"a computer player's last support call",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             auto* computer = logic.SkirmishAIs.GetCount() > 0 ? dynamic_cast<GSkirmishAI*>(logic.SkirmishAIs[0])
                                                                : nullptr;
             if (computer != nullptr)
                 computer->LastSupportFrame += 1;
             return computer != nullptr;
         },
         kDigestBegins},
        {"a computer player's income per ally",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             auto* computer = logic.SkirmishAIs.GetCount() > 0 ? dynamic_cast<GSkirmishAI*>(logic.SkirmishAIs[0])
                                                                : nullptr;
             if (computer != nullptr)
                 computer->IncomePerAlly = Ulp(computer->IncomePerAlly);
             return computer != nullptr;
         },
         kDigestBegins},
        {"the countdown's end",
         [](GWorld&, GGameLogic& logic, GMission&)
         {
             GCountdown* countdown = FindRule<GCountdown>(logic);
             if (countdown != nullptr)
                 countdown->EndFrame += 1;
             return countdown != nullptr;
         }},
    };
    for (const GBrokenField& c : cases)
    {
        SCOPED_TRACE(c.Record);
        GDigestRun second;
        ASSERT_NO_FATAL_FAILURE(Play(second, &first.Sent, c.Break, c.At, true));
        const int32 begun = c.At / 2 + 1;
        const int32 due = (begun + GGameLogic::kSharedDigestInterval - 1) / GGameLogic::kSharedDigestInterval *
                          GGameLogic::kSharedDigestInterval;
        EXPECT_EQ(second.FirstMismatch, due);
        const int64 waited = int64(2 * (due + kLatency) - c.At) * 2 * GGameLogic::kStepMicroseconds;
        EXPECT_LE(waited, 1000000);
        EXPECT_NE(second.SharedDigest, first.SharedDigest);
    }
}
