// libFuzzer target: a peer's command frame applied by the game logic of a
// small open world, as the host of a two-player game of humans.
//
// The input is the commands of the peer's network frame 3 (the frame's
// checksum is this machine's, so the commands are read), after three
// frames in which both sides' units stood ready: they can be selected and
// ordered. The world then runs on for some frames, so the orders start
// moves along paths, attacks and purchases. Whatever the commands are,
// the frame must be applied or dropped from the bad command on: never
// stop the program, never read outside the frame. Two rangers and a
// rifleman per side, the peer's at world indices 3 to 5, give the unit
// commands live units; the peer has money to buy with.

#include <cstring>
#include <vector>

#include "FuzzEngine.h"
#include "FuzzUnitWorld.h"
#include "engine/2d/Layout.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/network/LocalFrameExchange.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/world/base/World.h"

namespace
{
// The frame the input is, and the logic frames run in all (each network
// frame spans two).
constexpr int32 kCommandFrameFuzzAt = 3;
constexpr int32 kCommandFrameFuzzFrames = 2 * kCommandFrameFuzzAt + 24;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        OpenTwoHumanFuzzWorld(world);
        for (int32 player : {0, 1})
        {
            world.GetPlayer(player).Money = 5000;
            for (const char* unit : {"units/QZR - Infantry/Ranger.unit", "units/QZR - Infantry/Ranger.unit",
                                     "units/QZR - Infantry/Infantry.unit"})
                world.CreateUnitForPlayer(player, unit,
                                          GPoint3(20.0f + 30.0f * float(player), 0.0f, 20.0f + 4.0f * float(player)),
                                          0.0f, 1.0f, -1, "");
        }
        GLocalFrameExchange exchange(0);
        exchange.AddScriptedPeer(1);
        exchange.SetLatency(0);
        exchange.SetPeerCommands(1, kCommandFrameFuzzAt, std::vector<uint8>(data, data + size));
        // The world's own steps: orders move, shoot and deliver.
        GGameLogicSteps steps(world);
        GGameLogic logic(world, &exchange, &steps, nullptr);
        for (int32 frame = 0; frame < kCommandFrameFuzzFrames; ++frame)
            logic.Update(2 * GGameLogic::kStepMicroseconds);
        // The peer's frame never keeps the game waiting.
        FUZZ_CHECK(logic.GetFrame() == kCommandFrameFuzzFrames);
    }
    SetUnitPrototypes(nullptr);
    return 0;
}
