// The tutorial's first map played as a new player plays it: the recruits
// selected, sent to the marked place and sent at the enemy through the
// command stream, each lesson completed by the map's script only once the
// player has done it, the map won at the last; the same hashes frame by
// frame in a second run and across a save at each stage.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Locations.h"
#include "game/navigation/NavigationTestSupport.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
// The player's orders (logic frames, 20 a second) and the marked place.
constexpr int kSelectAt = 30;
constexpr int kMoveAt = 90;
constexpr int kAttackAt = 500;
constexpr int kFrames = 1600;
constexpr float kRallyX = 18.0f, kRallyZ = 20.0f;

using Lessons = std::array<int32, 3>;

class TutorialMapTest : public AuthoredMapTest
{
protected:
    struct Units
    {
        std::vector<int32> Recruits;
        int32 Enemy = -1;
    };
    static Units Find(const GWorld& world)
    {
        Units found;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& unit = *world.UnitHeap[i];
            if (unit.Player == 0)
                found.Recruits.push_back(i);
            else if (unit.Player == 1 && std::string(unit.ScriptID.CStr()) == "Enemy")
                found.Enemy = i;
        }
        return found;
    }
    static Lessons Look(const GWorld& world)
    {
        Lessons status{-1, -1, -1};
        for (int32 i = 0; i < 3; ++i)
            if (world.Objectives.IsValidIndex(i))
                status[size_t(i)] = world.Objectives[i].Status;
        return status;
    }

    // One game: the orders given up to lastOrder (0 none, 1 select, 2 move,
    // 3 attack), the game saved and loaded before frame saveAt (-1 never).
    struct Run
    {
        std::vector<uint64> Hashes;
        // The lessons' states just before each order and after the last frame.
        std::vector<Lessons> Seen;
        bool EnemyAliveAtTheAttack = false;
        int32 SlotState = 0;
    };
    void Play(int lastOrder, int saveAt, Run& out)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kTutorialMap)) << Log();
        GWorld& world = World();
        const Units units = Find(world);
        ASSERT_EQ(units.Recruits.size(), 3u);
        ASSERT_GE(units.Enemy, 0);
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        auto orders = [&](int frame) {
            if (frame == kSelectAt || frame == kMoveAt || frame == kAttackAt)
                out.Seen.push_back(Look(world));
            if (frame == kSelectAt && lastOrder >= 1)
                for (int32 recruit : units.Recruits)
                    logic->CmdSelectUnit(recruit);
            if (frame == kMoveAt && lastOrder >= 2)
                logic->CmdOrderPoint(TARGET_TASK_MOVE, kRallyX, kRallyZ, false);
            if (frame == kAttackAt && lastOrder >= 3)
            {
                const GUnit* enemy = world.GetUnit(units.Enemy);
                out.EnemyAliveAtTheAttack = enemy != nullptr && enemy->HP > 0.0f && !enemy->Dying;
                logic->CmdOrderUnit(TARGET_TASK_ATTACK, uint32(units.Enemy), false);
            }
        };
        for (int frame = 0; frame < kFrames; ++frame)
        {
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 100, out.Hashes,
                                                    [&] { orders(frame); }));
        }
        out.Seen.push_back(Look(world));
        out.SlotState = world.GetPlayer(0).SlotState;
        mission.reset();
        logic.reset();
        ReleaseSearchGraphs(world);
    }
};
} // namespace

TEST_F(TutorialMapTest, TheMapLoadsCleanlyWithItsLessonsRecruitsAndEnemy)
{
    const auto authored = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kTutorialMap)) << Log();
    GWorld& world = World();
    const Units units = Find(world);
    EXPECT_EQ(units.Recruits.size(), 3u);
    ASSERT_GE(units.Enemy, 0);
    // The enemy is weak: wounded.
    EXPECT_LT(world.GetUnit(units.Enemy)->HP, 0.5f);
    EXPECT_EQ(Look(world), (Lessons{0, 0, 0})) << "no lesson open before the mission starts";
    // The move lesson marks the place the script waits for.
    ASSERT_EQ(world.Objectives[1].Targets.GetCount(), 1);
    const int32 place = world.Objectives[1].Targets[0].Indx;
    ASSERT_TRUE(world.Locations.IsValidIndex(place));
    EXPECT_STREQ(world.Locations[place].Name.CStr(), "Rally");
    EXPECT_TRUE(GLocationRecords::ContainsPoint(world.Locations[place], kRallyX, kRallyZ));
    // Every lesson's texts come from the mission's own locale.
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(world.Objectives[i].LocalizedShortName.IsEmpty()) << i;
        EXPECT_NE(world.Objectives[i].LocalizedShortName[0], u'K') << "the key, not its text: " << i;
    }
    std::unique_ptr<GGameLogic> logic;
    std::unique_ptr<GMission> mission;
    ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
    EXPECT_EQ(Log().find("<Warning>"), std::string::npos) << Log();
    mission.reset();
    logic.reset();
    ReleaseSearchGraphs(world);
}

// Each lesson stays open until the player does what it asks; a player who
// does nothing, or stops after a lesson, sees the next one wait.
TEST_F(TutorialMapTest, EachLessonWaitsForThePlayersOrderAndTheLastWinsTheMap)
{
    const auto authored = UseAuthoredUnits();
    const struct
    {
        int LastOrder;
        Lessons AtSelect, AtMove, AtAttack, AtEnd;
        int32 SlotState;
    } cases[] = {
        {0, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, 1},
        {1, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, 1},
        {2, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}, {2, 2, 1}, 1},
        {3, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}, {2, 2, 2}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("orders up to " + std::to_string(c.LastOrder));
        Run run;
        ASSERT_NO_FATAL_FAILURE(Play(c.LastOrder, -1, run));
        ASSERT_EQ(run.Seen.size(), 4u);
        EXPECT_EQ(run.Seen[0], c.AtSelect);
        EXPECT_EQ(run.Seen[1], c.AtMove);
        EXPECT_EQ(run.Seen[2], c.AtAttack);
        EXPECT_EQ(run.Seen[3], c.AtEnd);
        EXPECT_EQ(run.SlotState, c.SlotState) << "1: playing, 2: won";
        if (c.LastOrder == 3)
        {
            EXPECT_TRUE(run.EnemyAliveAtTheAttack) << "the recruits fired before they were sent";
        }
    }
}

TEST_F(TutorialMapTest, TheWholeLessonRunsTheSameTwiceAndAcrossSaves)
{
    const auto authored = UseAuthoredUnits();
    Run first, second;
    ASSERT_NO_FATAL_FAILURE(Play(3, -1, first));
    ASSERT_NO_FATAL_FAILURE(Play(3, -1, second));
    EXPECT_EQ(first.SlotState, 2);
    EXPECT_EQ(second.Hashes, first.Hashes);
    // Saved with a lesson open and its checker waiting, and while the
    // recruits walk and while they fight.
    for (int saveAt : {kSelectAt + 40, kMoveAt + 60, kAttackAt + 40})
    {
        SCOPED_TRACE("saved before frame " + std::to_string(saveAt));
        Run saved;
        ASSERT_NO_FATAL_FAILURE(Play(3, saveAt, saved));
        EXPECT_EQ(saved.Hashes, first.Hashes);
        EXPECT_EQ(saved.Seen, first.Seen);
    }
}
