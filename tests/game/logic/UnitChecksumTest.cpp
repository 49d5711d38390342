// The frame checksum and the state hash over live units: the smallest
// change of one unit's hit points shows, and a peer whose units diverged
// that little is caught at the next frame.

#include <cmath>
#include <cstring>
#include <functional>

#include "LogicTestSupport.h"
#include "game/entities/Descriptors.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/Unit.h"

namespace
{
class UnitChecksumTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
    }
    void TearDown() override
    {
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    // Two riflemen; returns the second, whose hit points the tests change.
    GUnit& Units()
    {
        GUnit* last = nullptr;
        for (float x : {2.0f, 5.0f})
        {
            GAUnit descriptor;
            descriptor.Name = "units/Rifleman.unit";
            descriptor.Pos = GPoint2(x, 4.0f);
            const int32 index = World().CreateUnit(descriptor);
            EXPECT_GE(index, 0);
            last = World().GetUnit(index);
        }
        return *last;
    }

    FakePrototypes Prototypes;
};

TEST_F(UnitChecksumTest, OneStepOfOneUnitsHitPointsChangesTheChecksumAndTheHash)
{
    GGameLogic& logic = MakeLogic();
    GUnit& unit = Units();
    const float hp = unit.HP;
    const uint32 checksum = logic.ComputeChecksum();
    const uint64 hash = logic.HashState();
    for (float changed : {std::nextafter(hp, 0.0f), std::nextafter(hp, 2.0f * hp)})
    {
        SCOPED_TRACE(changed);
        unit.HP = changed;
        EXPECT_NE(logic.ComputeChecksum(), checksum);
        EXPECT_NE(logic.HashState(), hash);
    }
    unit.HP = hp;
    EXPECT_EQ(logic.ComputeChecksum(), checksum);
    EXPECT_EQ(logic.HashState(), hash);
}

TEST_F(UnitChecksumTest, PeerWhoseUnitsDivergedByOneStepIsCaught)
{
    GLocalFrameExchange exchange(0);
    exchange.AddRecordedPeer(1);
    exchange.SetLatency(0);
    GGameLogic& logic = MakeLogic(&exchange);
    GUnit& unit = Units();
    // The peer began its frame 0 on the same units, but one hit point step
    // apart; it switches shared vision on.
    const float hp = unit.HP;
    unit.HP = std::nextafter(hp, 0.0f);
    const uint32 peerChecksum = logic.ComputeChecksum();
    unit.HP = hp;
    std::vector<uint8> frame(4);
    std::memcpy(frame.data(), &peerChecksum, 4);
    frame.insert(frame.end(), {18, 1, 0});
    exchange.SetPeerFrame(1, 0, frame);
    // Own frame 0 carries the checksum of the state it was begun on.
    logic.BeginCommandFrame();
    logic.Update(50000);
    EXPECT_EQ(World().GetPlayer(1).SharedControl, 0);
    EXPECT_NE(Log().find("Inconsistency in frame 0 with player 1."), std::string::npos);
    EXPECT_EQ(exchange.GetKickedSlot(), 1);
}

// The select and deselect commands change only the sender's bit of a live
// unit's selection; indices that name no unit change nothing and the
// frame stays aligned behind them.
TEST_F(UnitChecksumTest, SelectionCommandsSetAndClearTheSendersBit)
{
    GGameLogic& logic = MakeLogic();
    GUnit& second = Units();
    GUnit& first = *World().GetUnit(0);
    // Land movers of the sender's own side: units it may command.
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    first.MovementMask = second.MovementMask = 1;
    first.SyncedSelection = 1u << 3;
    logic.CmdSelectUnit(0);
    logic.CmdSelectUnit(second.WorldIdx);
    logic.CmdDeselectUnit(0);
    logic.CmdSelectUnit(-1);
    logic.CmdSelectUnit(999);
    logic.CmdDeselectUnit(-2);
    logic.CmdSetShareVision(true);
    const uint32 before = logic.ComputeChecksum();
    logic.RefreshNetwork();
    EXPECT_EQ(first.SyncedSelection, 1u << 3);
    EXPECT_EQ(second.SyncedSelection, 1u);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1);
    // The selection is lock-step state: the checksum sees it.
    EXPECT_NE(logic.ComputeChecksum(), before);
    GArray<int32> selected;
    logic.CollectSelectedUnits(0, selected);
    ASSERT_EQ(selected.GetCount(), 1);
    EXPECT_EQ(selected[0], second.WorldIdx);
}

// What the players know of a unit and its alarm are lock-step state: the
// target choice and the AI read them. Each one changed alone moves the
// hash; put back, the hash is the old one.
TEST_F(UnitChecksumTest, KnowledgeAndAlarmOfAUnitEnterTheStateHash)
{
    GGameLogic& logic = MakeLogic();
    GUnit& unit = Units();
    const uint64 hash = logic.HashState();
    struct Change
    {
        const char* Name;
        std::function<void(GUnit&, bool)> Apply; // true: change, false: put back
    };
    const Change changes[] = {
        {"seen", [](GUnit& u, bool on) { u.SeenByPlayer[4] = on; }},
        {"heard", [](GUnit& u, bool on) { u.LastHeardFrame[2] = on ? 1000 : -10000; }},
        {"radar", [](GUnit& u, bool on) { u.LastSpottedByRadarFrame[11] = on ? 1000 : -10000; }},
        {"attacked", [](GUnit& u, bool on) { u.IsAttacked = on; }},
        {"relaxing", [](GUnit& u, bool on) { u.IsRelaxing = on; }},
        {"attacker", [](GUnit& u, bool on) { u.LastAttackerUnitIdx = on ? 0 : -1; }},
        {"alarm frame", [](GUnit& u, bool on) { u.LastAttackedFrameForAI = on ? 77 : -10000; }},
        {"hit frame", [](GUnit& u, bool on) { u.LastAttackedFrame = on ? 77 : -10000; }},
    };
    for (const Change& change : changes)
    {
        change.Apply(unit, true);
        EXPECT_NE(logic.HashState(), hash) << change.Name;
        change.Apply(unit, false);
        EXPECT_EQ(logic.HashState(), hash) << change.Name;
    }
}
} // namespace
