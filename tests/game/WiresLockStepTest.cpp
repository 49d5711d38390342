// The power wires of the authored skirmish map fall from their middle pole
// and swing as chains, simulated in the logic frames: two runs, and a run
// saved and loaded in the middle, give the same state hashes every frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/entities/MapEntities.h"
#include "game/logic/GameLogic.h"
#include "game/logic/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/units/WorldStateHash.h"
#include "AuthoredMapTestSupport.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr int kFrames = 120;

class WiresLockStepTest : public AuthoredMapTest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        int Chains = 0;
        float MiddleDrop = 0.0f;
    };

    void Play(Run& out, int saveAt)
    {
        Renew();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        GWires& wires = world.GetMapEntities().Wires;
        ASSERT_EQ(wires.Wires.GetUsedCount(), 4);
        GGameLogicSteps steps(world);
        auto logic = std::make_unique<GGameLogic>(world, nullptr, &steps, nullptr);
        auto mission = std::make_unique<GMission>(world, *logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission->LoadScript(message)) << message;
        // The middle pole falls: its wires sag from the outer poles.
        const GArray<int32> middle = wires.Points[2].Doodad >= 0
                                         ? world.GetMapEntities().Doodads[wires.Points[2].Doodad].WirePoints
                                         : GArray<int32>();
        ASSERT_EQ(middle.GetCount(), 2);
        for (int32 point : middle)
        {
            GWireOps::ShowWire(world, point, false);
            GWireOps::CreateSaggingWires(world, point);
        }
        const float start = wires.DWires[wires.DWires.FindNextUsed(-1)].Points[3].y;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            if (frame == saveAt)
            {
                SaveAndRestartLogic(world, logic, mission, &steps);
                ASSERT_FALSE(HasFatalFailure());
            }
            logic->Update(2 * GGameLogic::kStepMicroseconds);
            out.Hashes.push_back(logic->HashState() ^ WorldStateHash(world, frame % 20 == 0));
        }
        out.Chains = wires.DWires.GetUsedCount();
        out.MiddleDrop = start - wires.DWires[wires.DWires.FindNextUsed(-1)].Points[3].y;
    }
};
} // namespace

TEST_F(WiresLockStepTest, FallenWiresSwingAlikeAcrossASave)
{
    const auto units = UseAuthoredUnits();
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kFrames / 2));
    EXPECT_EQ(first.Chains, 4);
    EXPECT_NE(first.MiddleDrop, 0.0f);
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, saved.Hashes);
    EXPECT_EQ(saved.MiddleDrop, first.MiddleDrop);
}
