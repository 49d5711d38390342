// The power wires of the authored skirmish map fall from their middle pole
// and swing as chains, simulated in the logic frames; a rope tied to a tank
// that drives off follows it. Two runs, and a run saved and loaded in the
// middle, give the same state hashes every frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Target.h"
#include "game/units/roster/UnitWireOwners.h"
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
        float RopeMoved = 0.0f;
    };
    void TearDown() override
    {
        SetWireOwners(nullptr);
        AuthoredMapTest::TearDown();
    }

    // Player 0's tank gets a rope from its driver's node to a point on the
    // ground 6 to its side and is sent 30 east.
    static int32 TieRopeToTank(GWorld& world)
    {
        int32 soldier = -1, tank = -1;
        FindPlayersSoldierAndTank(world, soldier, tank);
        EXPECT_GE(tank, 0);
        if (tank < 0)
            return -1;
        GUnit& unit = *world.GetUnit(tank);
        const int32 onTank = GWireOps::CreateNodeWirePoint(world, unit.ScriptID.CStr(), tank, -1, "man0_driver");
        const GVector3 foot(unit.Pos.x, world.GetGroundHeight(unit.Pos.x, unit.Pos.z + 6.0f), unit.Pos.z + 6.0f);
        const int32 onGround = GWireOps::CreateWirePoint(world, foot);
        const int32 rope = GWireOps::CreateWire(world, onTank, onGround, 0.4f, 0.03f);
        GWireOps::CreateDWire(world, rope, 0.4f, 0.03f, false, false);
        GTarget* target = new GTarget(TARGET_TASK_MOVE);
        target->SetGroundPoint(world, GPoint2(unit.Pos.x + 30.0f, unit.Pos.z));
        unit.AssignTarget(target, false);
        target->Release();
        return onTank;
    }

    void Play(Run& out, int saveAt, bool rope = false)
    {
        Renew();
        // As the game does, before the map loads: its points on buildings
        // (the transformer huts' line) then load in every run alike.
        if (rope)
            InstallUnitWireOwners();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        GWires& wires = world.GetMapEntities().Wires;
        // The poles' four wires; the transformer huts' line joins them
        // where the units' wire owners are installed.
        int poleWires = 0;
        for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
            poleWires += wires.Points[wires.Wires[w].PointA].Doodad >= 0 ? 1 : 0;
        ASSERT_EQ(poleWires, 4);
        GGameLogicSteps steps(world);
        auto logic = std::make_unique<GGameLogic>(world, nullptr, &steps, nullptr);
        auto mission = std::make_unique<GMission>(world, *logic, nullptr);
        std::string message;
        ASSERT_TRUE(mission->LoadScript(message)) << message;
        int32 ropePoint = -1;
        GVector3 ropeStart(0.0f, 0.0f, 0.0f);
        if (rope)
        {
            ropePoint = TieRopeToTank(world);
            ASSERT_GE(ropePoint, 0);
            ropeStart = wires.Points[ropePoint].Position;
        }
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
        if (rope)
        {
            ASSERT_TRUE(wires.Points.IsValidIndex(ropePoint));
            out.RopeMoved = wires.Points[ropePoint].Position.x - ropeStart.x;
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

TEST_F(WiresLockStepTest, ARopeOnADrivingTankFollowsItAlikeAcrossASave)
{
    const auto units = UseAuthoredUnits();
    Run first, again, saved;
    ASSERT_NO_FATAL_FAILURE(Play(first, -1, true));
    ASSERT_NO_FATAL_FAILURE(Play(again, -1, true));
    ASSERT_NO_FATAL_FAILURE(Play(saved, kFrames / 2, true));
    EXPECT_EQ(first.Chains, 5);
    EXPECT_GT(first.RopeMoved, 1.0f);
    EXPECT_EQ(first.Hashes, again.Hashes);
    EXPECT_EQ(first.Hashes, saved.Hashes);
    EXPECT_EQ(saved.RopeMoved, first.RopeMoved);
}
