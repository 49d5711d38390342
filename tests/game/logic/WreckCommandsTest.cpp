// Commands 15 and 16 (a falling wreck touched down, came to rest): which
// machine speaks for a unit's wreck, and that a frame carries them out only
// from that machine and only on the map.

#include <cstring>

#include "LogicTestSupport.h"
#include "../units/FakeUnitPrototypes.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/LogicUnits.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"

namespace
{
// What the commands asked of the controller.
struct Landings
{
    std::vector<GPoint3> Touched, Rested;
};

class RecordingAnimation : public GUnitAnimation
{
public:
    RecordingAnimation(GUnit* unit, GPUnitAnimation* prototype, Landings& out)
        : GUnitAnimation(unit, prototype), Out(out)
    {
    }
    void MoveToPointAndLand(const GPoint3& point) override { Out.Touched.push_back(point); }
    void FinishWreckLanding(const GPoint3& point) override { Out.Rested.push_back(point); }

private:
    Landings& Out;
};

class RecordingPrototype : public GPUnitAnimation
{
public:
    explicit RecordingPrototype(Landings& out) : Out(out) {}
    GUnitAnimation* CreateAnimation(GUnit* unit) override { return new RecordingAnimation(unit, this, Out); }

private:
    Landings& Out;
};

std::vector<uint8> PhaseCommand(uint8 code, uint32 unit, float x, float y, float z)
{
    return Cat({{code}, U32(unit), F32(x), F32(y), F32(z)});
}

class WreckCommandsTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        auto& kind = Prototypes.Add<GPInfantryUnit>("units/Aircraft.unit", 1.0f);
        kind.Animation = new RecordingPrototype(Seen);
    }
    void TearDown() override
    {
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    int32 Make(int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = "units/Aircraft.unit";
        descriptor.Pos = GPoint2(2.0f + float(player), 4.0f);
        descriptor.Player = player;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0);
        return index;
    }

    FakePrototypes Prototypes;
    Landings Seen;
};
} // namespace

// Alone every machine speaks for every unit; in a network game a player's
// own machine does, and the host also for players no person controls.
TEST_F(WreckCommandsTest, TheOwnersMachineSpeaksForItsWrecksAndTheHostForTheComputers)
{
    MakeLogic();
    for (int32 player : {0, 3, 11})
        EXPECT_TRUE(SendsWreckPhases(*Logic, World(), 0, false, player)) << player;

    Logic.reset();
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    MakeLogic(&exchange);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    World().GetPlayer(3).ControllerType = CONTROLLER_NONE;
    const struct
    {
        int32 Slot;
        bool Host;
        int32 Player;
        bool Speaks;
    } cases[] = {
        {1, false, 1, true},  {1, false, 0, false}, {0, true, 0, true},   {0, true, 1, false},
        {0, true, 2, true},   {1, false, 2, false}, {0, true, 3, true},   {0, true, -1, false},
        {0, true, kPlayerCount, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendsWreckPhases(*Logic, World(), c.Slot, c.Host, c.Player), c.Speaks)
            << "slot " << c.Slot << " player " << c.Player;
}

// A peer's commands move its own unit's wreck only; a point off the map or
// a unit that is not there is skipped, and the frame stays aligned.
TEST_F(WreckCommandsTest, APeerMovesOnlyItsOwnWreckAndOnlyOnTheMap)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    MakeLogic(&exchange);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    const int32 mine = Make(0), theirs = Make(1);
    std::vector<uint8> frame;
    for (const auto& command : {PhaseCommand(15, uint32(theirs), 3.0f, 1.0f, 5.0f),
                                PhaseCommand(15, uint32(mine), 3.0f, 1.0f, 5.0f),
                                PhaseCommand(16, uint32(theirs), 30.0f, 1.0f, 5.0f),
                                PhaseCommand(16, 999u, 3.0f, 1.0f, 5.0f),
                                PhaseCommand(16, uint32(theirs), 6.0f, 2.0f, 7.0f)})
        frame.insert(frame.end(), command.begin(), command.end());
    exchange.SetPeerCommands(1, 0, frame);
    Logic->CmdSetShareVision(true);
    Logic->Update(50000);
    ASSERT_EQ(Seen.Touched.size(), 1u) << "only the peer's own unit";
    EXPECT_EQ(Seen.Touched[0].x, 3.0f);
    ASSERT_EQ(Seen.Rested.size(), 1u) << "not off the 8 x 8 map, not a missing unit";
    EXPECT_EQ(Seen.Rested[0].x, 6.0f);
    EXPECT_EQ(Seen.Rested[0].z, 7.0f);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1) << "the local frame after the peer's was read";
}
