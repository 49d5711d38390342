// The skirmish map started on its own, as a scenario of one machine: its
// second side is a human slot nobody takes, so a computer player plays it;
// it sends its soldiers out and buys within the first minutes, and a game
// saved meanwhile goes on as the one never saved.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/GameParts.h"
#include "game/ai/AIGroups.h"
#include "game/world/base/AIGroupServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kAloneFrames = 1800;
constexpr int kAloneSaveAt = 930;

class SkirmishMapAloneTest : public AuthoredMapTest
{
protected:
    struct GAloneRun
    {
        std::vector<uint64> Hashes;
        int32 Spent = 0;
        int32 UnitsAtStart = 0, UnitsAtEnd = 0;
        // The most any of the side's first units went from where it stood.
        float FarthestMove = 0.0f;
    };
    // Loads the map, starts its logic as a scenario start does and plays
    // it for frames, saved and loaded before saveAt (-1: never).
    void PlayAlone(int saveAt, GAloneRun& run, int frames = kAloneFrames)
    {
        if (Units == nullptr)
            Units = UseAuthoredUnits();
        InstallGameParts();
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        ASSERT_EQ(world.GetPlayer(1).ControllerType, CONTROLLER_HUMAN) << "the map marks both sides human";
        std::vector<std::pair<int32, GPoint2>> side;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (world.UnitHeap[i]->Player == 1)
                side.emplace_back(i, GPoint2(world.UnitHeap[i]->Pos.x, world.UnitHeap[i]->Pos.z));
        run.UnitsAtStart = int32(side.size());
        ASSERT_GT(run.UnitsAtStart, 0);

        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        EXPECT_EQ(world.GetPlayer(0).ControllerType, CONTROLLER_HUMAN) << "the local side stays the player's";
        EXPECT_EQ(world.GetPlayer(1).ControllerType, CONTROLLER_COMPUTER);
        ASSERT_EQ(logic->SkirmishAIs.GetCount(), 1);
        EXPECT_EQ(logic->SkirmishAIs[0]->GetPlayer(), 1);
        for (int frame = 0; frame < frames; ++frame)
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 100, run.Hashes));
        ASSERT_EQ(logic->SkirmishAIs.GetCount(), 1) << "the loaded game has its computer player again";
        run.Spent = world.GetPlayer(1).TotalSpent;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            run.UnitsAtEnd += world.UnitHeap[i]->Player == 1 ? 1 : 0;
        for (const auto& [index, at] : side)
            if (const GUnit* unit = world.GetUnit(index); unit != nullptr && unit->Player == 1)
                run.FarthestMove = std::max(run.FarthestMove, std::hypot(unit->Pos.x - at.x, unit->Pos.z - at.y));
        mission.reset();
        logic.reset();
    }
    // The map started on its own without the game parts, as a suite that
    // installs none plays it: its hash lines over frames.
    void PlayWithoutParts(int frames, std::vector<uint64>& hashes)
    {
        if (Units == nullptr)
            Units = UseAuthoredUnits();
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        EXPECT_EQ(logic->SkirmishAIs.GetCount(), 0) << "a computer player beside groups nobody empties";
        for (int frame = 0; frame < frames; ++frame)
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, -1, 10, hashes));
        mission.reset();
        logic.reset();
    }
    void TearDown() override
    {
        // The prototypes go while the engine they loaded through still
        // runs, after the units made of them.
        Renew();
        Units.reset();
        AuthoredMapTest::TearDown();
    }
    std::unique_ptr<GAuthoredUnits> Units;
};
} // namespace

TEST_F(SkirmishMapAloneTest, TheUnplayedSideMovesOutAndBuys)
{
    GAloneRun run;
    ASSERT_NO_FATAL_FAILURE(PlayAlone(-1, run));
    EXPECT_GT(run.FarthestMove, 15.0f) << "the computer side stayed in its corner";
    EXPECT_GT(run.Spent, 0) << "the computer side bought nothing";
    EXPECT_GT(run.UnitsAtEnd, run.UnitsAtStart) << "no bought unit arrived";
}

TEST_F(SkirmishMapAloneTest, ASavedGameGoesOnAsTheOneNeverSaved)
{
    GAloneRun straight, saved;
    ASSERT_NO_FATAL_FAILURE(PlayAlone(-1, straight));
    ASSERT_NO_FATAL_FAILURE(PlayAlone(kAloneSaveAt, saved));
    ASSERT_EQ(straight.Hashes.size(), saved.Hashes.size());
    for (size_t i = 0; i < straight.Hashes.size(); ++i)
        ASSERT_EQ(straight.Hashes[i], saved.Hashes[i]) << "frame " << i;
}

// Games one after another in one process start alike: a game with the
// computer player, its parts taken back, and then the AI installed by a
// part of the process that took back only the world's groups (the maker
// stayed). Twice after that the map plays as it did before any of it.
TEST_F(SkirmishMapAloneTest, LaterGamesInTheProcessPlayAsTheFirst)
{
    constexpr int kLaterFrames = 120;
    std::vector<uint64> first, afterTheAI, leftOver, leftOverAgain;
    ASSERT_NO_FATAL_FAILURE(PlayWithoutParts(kLaterFrames, first));
    GAloneRun withComputer;
    ASSERT_NO_FATAL_FAILURE(PlayAlone(-1, withComputer, kLaterFrames));
    RemoveGameParts();
    ASSERT_NO_FATAL_FAILURE(PlayWithoutParts(kLaterFrames, afterTheAI));
    InstallAIGroups();
    GetAIGroupSet().ClearGroups();
    SetAIGroups(nullptr);
    ASSERT_NO_FATAL_FAILURE(PlayWithoutParts(kLaterFrames, leftOver));
    ASSERT_NO_FATAL_FAILURE(PlayWithoutParts(kLaterFrames, leftOverAgain));
    ASSERT_EQ(first.size(), size_t(kLaterFrames));
    EXPECT_EQ(afterTheAI, first);
    EXPECT_EQ(leftOver, first);
    EXPECT_EQ(leftOverAgain, first);
    EXPECT_NE(withComputer.Hashes[kLaterFrames - 1], first[kLaterFrames - 1]) << "the computer player played no part";
}
