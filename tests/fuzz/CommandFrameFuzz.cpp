// libFuzzer target: a peer's command frame applied by the game logic of a
// small world, as the host of a two-player game.
//
// The input is the frame's commands, after the checksum (which the target
// writes as the expected one, so the commands are read). Whatever they
// are, the frame must be applied or dropped from the bad command on:
// never stop the program, never read outside the frame. Two rangers, at
// world indices 0 and 1 (the peer's), give the unit commands live units.

#include <cstring>
#include <vector>

#include "FuzzEngine.h"
#include "FuzzUnitWorld.h"
#include "engine/2d/Layout.h"
#include "game/logic/GameLogic.h"
#include "game/network/LocalFrameExchange.h"
#include "game/world/World.h"

namespace
{
struct NoSteps : GILogicSteps
{
    void Run(Step, int32) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(8, 8);
        world.GetPlayer(1).Money = 1000;
        for (int32 player : {0, 1})
            world.CreateUnitForPlayer(player, "units/QZR - Infantry/Ranger.unit",
                                      GPoint3(20.0f + 4.0f * float(player), 0.0f, 20.0f), 0.0f, 1.0f, -1, "");
        GLocalFrameExchange exchange(0);
        exchange.AddRecordedPeer(1);
        exchange.SetLatency(0);
        NoSteps steps;
        GGameLogic logic(world, &exchange, &steps, nullptr);
        const uint32 checksum = logic.ComputeChecksum();
        std::vector<uint8> frame(4 + size);
        std::memcpy(frame.data(), &checksum, 4);
        if (size > 0)
            std::memcpy(frame.data() + 4, data, size);
        exchange.SetPeerFrame(1, 0, std::move(frame));
        logic.Update(2 * GGameLogic::kStepMicroseconds);
    }
    SetUnitPrototypes(nullptr);
    return 0;
}
