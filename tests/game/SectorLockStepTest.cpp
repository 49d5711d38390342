// The scripts switch the authored skirmish map's east sector off and on
// again while its units play: the buildings there are hidden and come back
// in the logic frames, and two runs, a run saved and loaded while the sector
// is off and one saved after it is on again, give the same state hashes
// every frame. A run without the switches parts from them where the first
// switch applies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/units/unit/PUnit.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kFrames = 90;
constexpr int kOffAt = 10;
constexpr int kOnAt = 50;

class SectorLockStepTest : public AuthoredMapTest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        int HiddenWhileOff = 0;
        int HiddenAtEnd = 0;
    };

    static int HiddenBuildings(const GWorld& world)
    {
        int hidden = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            hidden += world.UnitHeap[i]->GetPrototype()->IsBuilding() && world.UnitHeap[i]->Hidden ? 1 : 0;
        return hidden;
    }

    void Play(Run& out, int saveAt, bool switches = true)
    {
        Renew();
        const GRunningGameServices services;
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 east = -1;
        for (int32 i = world.Sectors.FindNextUsed(-1); i >= 0; i = world.Sectors.FindNextUsed(i))
            if (world.Sectors[i].Name.CompareCStr("East", false) == 0)
                east = i;
        ASSERT_GE(east, 0);
        GGameLogicSteps steps(world);
        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission, &steps));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The script's sector member 0 ("enabled"), as a trigger sets it
            // before the frame's sector step.
            auto trigger = [&]
            {
                if (switches && (frame == kOffAt || frame == kOnAt))
                {
                    EXPECT_EQ(mission->SetMember(Script::VT_Sector, east, 0,
                                                 Script::sValue::Make(Script::VT_Bool, frame == kOnAt ? 1 : 0)),
                              Script::OK);
                }
            };
            ASSERT_NO_FATAL_FAILURE(PlayHashedFrame(world, logic, mission, frame, saveAt, 10, out.Hashes, trigger, &steps));
            if (frame == kOnAt - 1)
                out.HiddenWhileOff = HiddenBuildings(world);
        }
        out.HiddenAtEnd = HiddenBuildings(world);
    }
};
} // namespace

TEST_F(SectorLockStepTest, ASwitchedSectorHidesAndShowsAlikeAcrossASave)
{
    const auto units = UseAuthoredUnits();
    Run first, again, savedOff, savedOn, none;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    // A loaded unit must not build its terrain-edge bits again with the
    // sector off, as its real first frame did with it on.
    ASSERT_NO_FATAL_FAILURE(Play(savedOff, kOffAt + 20));
    ASSERT_NO_FATAL_FAILURE(Play(savedOn, kOnAt + 10));
    ASSERT_NO_FATAL_FAILURE(Play(none, -1, false));
    EXPECT_GT(first.HiddenWhileOff, none.HiddenWhileOff);
    EXPECT_EQ(first.HiddenAtEnd, none.HiddenAtEnd);
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, savedOff.Hashes);
    EXPECT_EQ(first.HiddenWhileOff, savedOff.HiddenWhileOff);
    EXPECT_EQ(first.Hashes, savedOn.Hashes);
    ASSERT_EQ(none.Hashes.size(), first.Hashes.size());
    for (int frame = 0; frame < kOffAt; ++frame)
        EXPECT_EQ(none.Hashes[frame], first.Hashes[frame]) << frame;
    EXPECT_NE(none.Hashes[kOffAt], first.Hashes[kOffAt]);
}
