// A tank hit frame after frame on the authored skirmish map throws smoke as
// its rules allow; the player's last smoke frame, kept by the game logic,
// makes a game saved and loaded between two casts go on with the same
// state hashes as the uninterrupted run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/Error.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "AuthoredMapTestSupport.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr const char* kSmokeGrenade = "units/misc/smoke grenade.unit";
constexpr int kFrames = 160;

class SmokeOnHitLockStepTest : public AuthoredMapTest
{
protected:
    // A reload of one second, one cast a player each two seconds, chance
    // as the authored tuning gives it.
    static void SmokeRules()
    {
        GGameVariables& variables = GetGameVariables();
        variables.SmokeCasterReloadTime = 1;
        variables.SmokeAutocastInterval = 2;
    }

    struct Run
    {
        std::vector<uint64> Hashes;
        int Casts = 0;
        int64 LastCast = -10000;
    };

    void Play(Run& out, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 soldier = -1, tankIdx = -1;
        FindPlayersSoldierAndTank(world, soldier, tankIdx);
        ASSERT_GE(tankIdx, 0);
        GUnit& tank = *world.GetUnit(tankIdx);
        GPUnit& kind = *tank.GetPrototype();
        // The tanks carry smoke casters here, whether the map's tanks were
        // made before or after this (the registry outlives a run).
        kind.SmokeGrenadeUnit = kSmokeGrenade;
        kind.SmokeCasterCount = 8;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (world.UnitHeap[i]->GetPrototype() == &kind)
                world.UnitHeap[i]->SmokeGrenadeCount = 8;
        tank.SmokeAutoCast = true;
        tank.HP = 0.3f;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        SmokeRules();
        const GPoint3 from(tank.Pos.x, tank.Pos.y, tank.Pos.z + 30.0f);
        // A light hit each frame keeps the tank badly hurt but alive.
        auto hit = [&]
        {
            if (GUnit* target = world.GetUnit(tankIdx))
                target->TakeDamage(1.0f, WEAPONTYPE_AP, -1, -1, from, 2, 1.0f);
        };
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 20, out.Hashes, hit));
        const GUnit* target = world.GetUnit(tankIdx);
        ASSERT_NE(target, nullptr);
        out.Casts = 8 - target->SmokeGrenadeCount;
        out.LastCast = logic->SupportLastUse[0][0];
    }
};
} // namespace

TEST_F(SmokeOnHitLockStepTest, CastsComeBackAlikeAcrossASave)
{
    const auto units = UseAuthoredUnits();
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kFrames / 2));
    // Casts on both sides of the save, at most one each 40 frames.
    EXPECT_GE(first.Casts, 2);
    EXPECT_LE(first.Casts, kFrames / 40 + 1);
    EXPECT_GT(first.LastCast, kFrames / 2);
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, saved.Hashes);
    EXPECT_EQ(saved.Casts, first.Casts);
    EXPECT_EQ(saved.LastCast, first.LastCast);
}
