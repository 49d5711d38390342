// Side colours are presentation: the authored skirmish map played with the
// game variables' colour table as authored and with every entry changed,
// while a tank changes sides (its model takes the new side's colour) and
// a game is saved and loaded in the middle, gives the same state hashes
// frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kFrames = 60;
constexpr int kCaptureAt = 10;

class SideColourLockStepTest : public AuthoredMapTest
{
protected:
    void Play(std::vector<uint64>& hashes, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 soldier = -1, tank = -1;
        FindPlayersSoldierAndTank(world, soldier, tank);
        ASSERT_GE(tank, 0);
        ASSERT_NE(world.GetUnit(tank)->GetModel(), nullptr) << "the colour reaches a model";
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 10, hashes,
                                                    [&]
                                                    {
                                                        if (frame == kCaptureAt)
                                                            world.GetUnit(tank)->SetPlayer(1);
                                                    }));
    }
};
} // namespace

TEST_F(SideColourLockStepTest, TheColourTableNeverReachesTheStateHash)
{
    const auto units = UseAuthoredUnits();
    // The table is the process's own; it is given back however the test ends.
    struct Restore
    {
        GColor (&Table)[12] = GetGameVariables().MultiColors;
        GColor Authored[12];
        Restore() { std::copy(std::begin(Table), std::end(Table), Authored); }
        ~Restore() { std::copy(std::begin(Authored), std::end(Authored), Table); }
    } restore;
    GColor(&table)[12] = restore.Table;

    std::vector<uint64> first, recoloured, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    for (int i = 0; i < 12; ++i)
        table[i] = GColor(float(i) / 11.0f, 1.0f - float(i) / 11.0f, 0.5f, 1.0f);
    ASSERT_NO_FATAL_FAILURE(Play(recoloured, -1));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kCaptureAt + 10));

    ASSERT_EQ(first.size(), size_t(kFrames));
    EXPECT_EQ(first, recoloured);
    EXPECT_EQ(first, saved);
}
